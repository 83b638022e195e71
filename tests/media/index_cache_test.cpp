// The per-user cache of index passes: an entry is read back only for the very file and stream it
// was written for and only when whole; the folder is trimmed to its size, oldest use first; a
// transport stream opened again reads its index from the cache instead of the file, and one that
// changed is passed over again.
#include "media/index_cache/index_cache.h"
#include "media/video_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace fs = std::filesystem;
using media::cache::FileIdentity;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

std::vector<fs::path> Entries(const std::string& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path());
    return out;
}

// Bytes this process has read through read(2) and pread(2) so far.
int64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST(IndexCache, AnEntryIsReadOnlyForItsFileAndStreamAndOnlyWhole)
{
    const std::string folder = fixtures::ScratchDir() + "/cache";
    const FileIdentity id{1, 2, 3000, 4, 5};
    const std::vector<uint8_t> payload = Bytes(5000, 1);
    ASSERT_TRUE(media::cache::WriteEntry(id, "ts pid 256", payload, folder));
    EXPECT_EQ(media::cache::ReadEntry(id, "ts pid 256", folder), payload);

    FileIdentity changed = id;
    changed.modifiedNs += 1;
    FileIdentity otherEdges = id;
    otherEdges.edgesHash ^= 1;
    EXPECT_FALSE(media::cache::ReadEntry(changed, "ts pid 256", folder));
    EXPECT_FALSE(media::cache::ReadEntry(otherEdges, "ts pid 256", folder));
    EXPECT_FALSE(media::cache::ReadEntry(id, "ts pid 257", folder));

    // A byte changed anywhere, or the entry cut short: not used.
    const std::vector<fs::path> entries = Entries(folder);
    ASSERT_EQ(entries.size(), 1u);
    const std::string whole = fixtures::ReadFile(entries[0]);
    for (const size_t at : {size_t{3}, size_t{12}, size_t{20}, whole.size() / 2, whole.size() - 1}) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        ASSERT_TRUE(fixtures::WriteFile(entries[0], damaged));
        EXPECT_FALSE(media::cache::ReadEntry(id, "ts pid 256", folder)) << "byte " << at;
    }
    ASSERT_TRUE(fixtures::WriteFile(entries[0], whole.substr(0, whole.size() - 9)));
    EXPECT_FALSE(media::cache::ReadEntry(id, "ts pid 256", folder));

    // A folder that cannot be made costs only the cache.
    EXPECT_FALSE(media::cache::WriteEntry(id, "x", payload, "/proc/no-cache-here"));
}

TEST(IndexCache, TheFolderIsTrimmedOldestUseFirst)
{
    const std::string folder = fixtures::ScratchDir() + "/cache";
    const int64_t limit = 10 * 1000;
    for (uint64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(media::cache::WriteEntry({i, 0, 0, 0, 0}, "s", Bytes(3000, 0), folder, limit));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Entry 0 used again: entry 1 is now the oldest. The fourth write went over the limit and
    // removed the oldest until three quarters of it are left.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(media::cache::ReadEntry({0, 0, 0, 0, 0}, "s", folder));
    EXPECT_FALSE(media::cache::ReadEntry({1, 0, 0, 0, 0}, "s", folder));
    EXPECT_TRUE(media::cache::ReadEntry({3, 0, 0, 0, 0}, "s", folder));
    ASSERT_TRUE(media::cache::ReadEntry({2, 0, 0, 0, 0}, "s", folder));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(media::cache::WriteEntry({4, 0, 0, 0, 0}, "s", Bytes(3000, 0), folder, limit));
    ASSERT_TRUE(media::cache::WriteEntry({5, 0, 0, 0, 0}, "s", Bytes(3000, 0), folder, limit));
    EXPECT_TRUE(media::cache::ReadEntry({5, 0, 0, 0, 0}, "s", folder));
    EXPECT_FALSE(media::cache::ReadEntry({3, 0, 0, 0, 0}, "s", folder));
    int64_t total = 0;
    for (const fs::path& p : Entries(folder))
        total += static_cast<int64_t>(fs::file_size(p));
    EXPECT_LE(total, limit);
}

TEST(IndexCache, ATransportStreamOpenedAgainReadsItsIndexFromTheCache)
{
    // Large enough that its index is a small part of it: 1280x720 MPEG-2 at a high rate.
    const std::string source = fixtures::Video(
        "cache_big.ts", "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 250 -c:v mpeg2video -q:v 1 "
                        "-bf 2 -g 25 -f mpegts");
    const std::string path = fixtures::ScratchDir() + "/big.ts";
    fs::copy_file(source, path);
    const int64_t size = static_cast<int64_t>(fs::file_size(path));
    ASSERT_GT(size, 8 << 20);
    // What an open reads besides the index: the first and last MiB for the file's identity,
    // and the block at the start where the program tables are.
    const int64_t besides = 3 << 20;

    auto open = [&](bool cache, int64_t& read) {
        media::OpenFailure failure;
        media::OpenControl control;
        control.indexCache = cache;
        const int64_t before = BytesRead();
        auto stream = media::VideoStream::Open(path, failure, control);
        read = BytesRead() - before;
        return stream;
    };
    int64_t first = 0, second = 0, without = 0, afterChange = 0;
    auto a = open(true, first);
    auto b = open(true, second);
    auto c = open(false, without);
    ASSERT_TRUE(a && b && c);
    EXPECT_GE(first, size);
    EXPECT_LT(second, size / 100 + besides);
    EXPECT_GE(without, size);
    EXPECT_EQ(a->Facts().frames, 250u);
    EXPECT_EQ(b->Facts().frames, a->Facts().frames);
    EXPECT_EQ(b->Facts().rate, a->Facts().rate);
    EXPECT_EQ(b->Facts().storedWidth, 1280u);

    // The file changed: its entry is stale, and the pass runs again.
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(188, '\xFF');
    }
    auto d = open(true, afterChange);
    ASSERT_TRUE(d);
    EXPECT_GE(afterChange, size);
    EXPECT_EQ(d->Facts().frames, 250u);
}

}  // namespace
