// A read of the file that fails (an I/O error of a failing disk) reaches the message as what it
// is: the frame could not be read, and why, not that it lies past the end of the data. The
// failure is made by a hook on read(2) in this test program, which fails every read of one file
// with EIO while it is set.
#include "avi_test_util.h"
#include "media/avi/avi_container.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_failReads{false};
std::string g_failingPath;  // set while g_failReads is false

bool IsFailingFile(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    // (" (deleted)" follows the name of a file replaced since it was opened: a fixture that a
    // test program beside this one made at the same time and renamed onto the same name.)
    const std::string name(target, n > 0 ? static_cast<size_t>(n) : 0);
    return name == g_failingPath || name == g_failingPath + " (deleted)";
}

// Fails the reads of `path` from construction to destruction.
class FailingReads {
public:
    explicit FailingReads(const std::string& path)
    {
        char resolved[PATH_MAX];
        g_failingPath = ::realpath(path.c_str(), resolved) ? resolved : path;
        g_failReads = true;
    }
    ~FailingReads() { g_failReads = false; }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count)
{
    using ReadFunction = ssize_t (*)(int, void*, size_t);
    static const ReadFunction next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (g_failReads && IsFailingFile(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buf, count);
}

namespace {

TEST(ReadErrors, AFailedReadIsReportedAsAnIoErrorNotAShortFile)
{
    const std::string path = fixtures::Video(
        "ffv1_read_errors.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 40 -c:v ffv1");
    ASSERT_FALSE(path.empty());

    // The file's frames take some 4 KB each, and libavformat reads 32 KB at a time: each
    // frame asked for lies well away from what was read before the reads fail.
    struct Case {
        const char* name;
        int before;  // a frame fetched before the reads fail, or -1
        uint32_t frame;
    };
    for (const Case& c : {Case{"before any frame", -1, 20}, Case{"on the way forward", 0, 30},
                          Case{"after a jump back", 35, 10}}) {
        SCOPED_TRACE(c.name);
        avitest::Opened o = avitest::Open(path);
        ASSERT_TRUE(o);
        if (c.before >= 0) {
            ASSERT_NE(o.source->GetFrame(static_cast<uint32_t>(c.before)), nullptr) << o.source->LastError();
        }
        std::string error;
        {
            FailingReads failing(path);
            EXPECT_EQ(o.source->GetFrameRgb(c.frame), nullptr);
            error = o.source->LastError();
        }
        EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
        EXPECT_EQ(error.find("past the end"), std::string::npos) << error;

        // Once the disk reads again, the frame comes (from a new seek).
        EXPECT_NE(o.source->GetFrameRgb(c.frame), nullptr) << o.source->LastError();
    }
}

TEST(ReadErrors, DataThatEndsEarlyIsStillDataThatEnds)
{
    // The other side of the same message: a decoder asked for frames beyond the stream's data
    // (its length set past what the file holds), no read failing, says that the frame lies past
    // the end of the data.
    const std::string path = fixtures::Video(
        "ffv1_short_data.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 10 -c:v ffv1");
    ASSERT_FALSE(path.empty());
    std::string error;
    const auto container = media::avi::AviContainer::Open(path, error);
    ASSERT_TRUE(container) << error;
    ASSERT_EQ(container->Info().dwLength, 10u);
    media::decode::EngineSetup setup;
    setup.length = 15;
    setup.width = 64;
    setup.height = 48;
    auto packets = container->OpenPackets(error);
    ASSERT_TRUE(packets) << error;
    auto engine = media::decode::FrameEngine::Open(std::move(packets), setup, error);
    ASSERT_TRUE(engine) << error;
    const AVFrame* picture = nullptr;
    for (const uint32_t frame : {9u, 12u}) {
        EXPECT_EQ(engine->Fetch(frame, picture), frame < 10) << frame << ": " << engine->LastError();
    }
    EXPECT_EQ(engine->LastError(), "frame 12 lies past the end of the stream's data");
}

}  // namespace
