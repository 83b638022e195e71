// convert's --manifest end to end: a row a still, in frame order, with the frame, the file, its
// exact time, keyframe, damage and size, why it was chosen (every N-th or listed) and its score. However a run ends (killed, out of room, a write
// failing) every row names a complete still and every complete still has its row; a
// --skip-existing rerun lists the stills it keeps beside those it writes. The room a run of
// stills of unknown size needs is followed as it goes, on a small file system of the test's
// making (statvfs(2) and the stills' writes replaced, the command run in this process).
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "convert/still_encoders.h"
#include "in_process.h"
#include "output_space.h"
#include "support/fixtures.h"
#include "support/still_write_seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The stills in a folder, by name: its files but the hidden ones (a run's temporary parts).
std::vector<std::string> Stills(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasHiddenFiles(const std::string& folder)
{
    return Stills(folder).size() !=
           static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Frame `frame`'s timecode name at 25 frames a second, as a PNG.
std::string PngName(uint32_t frame)
{
    const std::string tif = StillName(frame, 25.0);
    return tif.substr(0, tif.size() - 3) + "png";
}

// pngcheck's verdict on stills of `folder`: "" when each is a whole PNG.
std::string PngErrors(const std::string& folder, const std::vector<std::string>& names)
{
    std::string command = "pngcheck -q";
    for (const std::string& name : names)
        command += " " + Quoted(folder + "/" + name);
    return names.empty() ? "" : ToolOutput(command);
}

// The rows of a CSV manifest, each as its fields, after the header (checked). A last line
// without its line end (a row a kill cut) is left out, as a reader leaves it out.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(text.rfind("frame,file,time,keyframe,damage,bytes,reason,score\n", 0), 0u) << text;
    const size_t end = text.rfind('\n') + 1;
    std::vector<std::string> row(1);
    bool quoted = false;
    for (size_t i = text.find('\n') + 1; i < end; ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < end && text[i + 1] == '"') {
            row.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            row.emplace_back();
        } else if (!quoted && c == '\n') {
            rows.push_back(row);
            row.assign(1, "");
        } else {
            row.back() += c;
        }
    }
    return rows;
}

// Expects the CSV manifest `manifest` to list exactly `names` of `folder`, in this order, each
// with its size.
void ExpectListed(const std::string& manifest, const std::string& folder, const std::vector<std::string>& names)
{
    const auto rows = CsvRows(fixtures::ReadFile(manifest));
    ASSERT_EQ(rows.size(), names.size()) << fixtures::ReadFile(manifest);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 8u);
        EXPECT_EQ(rows[i][1], names[i]);
        EXPECT_EQ(rows[i][5], std::to_string(fixtures::ReadFile(folder + "/" + names[i]).size())) << names[i];
    }
}

// 64 x 48 at 30000/1001 frames a second, 30 frames, a keyframe every 5 (0, 5, 10, ...).
std::string GopClip()
{
    return fixtures::Video("cli_mpeg4_64x48_ntsc_gop5.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -frames:v 30 -c:v mpeg4 -q:v 5 -bf 0 -g 5");
}

// Frame `frame`'s time at 30000/1001 frames a second, frame x 1001 / 30000 s, rounded to six
// decimals.
std::string NtscSeconds(uint32_t frame)
{
    const uint64_t micro = (uint64_t{frame} * 1001u * 1000000u + 15000u) / 30000u;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(micro / 1000000),
                  static_cast<unsigned long long>(micro % 1000000));
    return text;
}

// Every third frame of a range, by frame numbers (CSV, timecode names) and by times (JSON
// Lines, PNGs named by frame), and the same frames as lists of frames and of times: the same
// rows, the keyframes those of the stream's GOPs, every picture clean, the sizes the files', the
// reason how they were chosen, no score.
TEST(CliManifest, ARowAStillWithItsFrameTimeKeyframeDamageAndSize)
{
    const std::string clip = GopClip();
    ASSERT_FALSE(clip.empty());
    const struct {
        bool json;
        const char* reason;
        std::vector<std::string> options;
    } cases[] = {
        {false, "every", {"--start", "2", "--end", "26", "--every", "3"}},
        {true, "every",
         {"--start-time", "0.06", "--end-time", "0.87", "--every", "3", "--format", "png", "--names", "{frame}"}},
        // Out of order and twice: each written once, in frame order.
        {false, "listed", {"--frames", "26,2,5,8-8,11,14,17,20,23,8"}},
        // Each time inside its frame (frame k starts at k x 1001 / 30000 s).
        {true, "listed",
         {"--times", "0.07,0.17,0.27,0.37,0.47,0.57,0.671,0.77,0.868", "--format", "png", "--names", "{frame}"}},
    };
    for (const auto& c : cases) {
        const bool json = c.json;
        SCOPED_TRACE(Joined(c.options));
        const std::string out = fixtures::ScratchDir();
        const std::string manifest = fixtures::ScratchDir() + (json ? "/run.jsonl" : "/run.csv");
        const CliResult r = RunCli(With({"convert", clip, out, "--manifest", manifest}, c.options));
        ASSERT_EQ(r.status, 0) << r.err;

        std::string expected = json ? "" : "frame,file,time,keyframe,damage,bytes,reason,score\n";
        std::vector<std::string> names;
        for (uint32_t frame = 2; frame <= 26; frame += 3) {
            const std::string name = json ? (frame < 10 ? "0" : "") + std::to_string(frame) + ".png"
                                          : StillName(frame, 30000.0 / 1001.0);
            names.push_back(name);
            const std::string bytes = std::to_string(fixtures::ReadFile(out + "/" + name).size());
            const bool keyframe = frame % 5 == 0;
            if (json)
                expected += "{\"frame\":" + std::to_string(frame) + ",\"file\":\"" + name + "\",\"time\":" +
                            NtscSeconds(frame) + ",\"keyframe\":" + (keyframe ? "true" : "false") +
                            ",\"damage\":\"clean\",\"bytes\":" + bytes + ",\"reason\":\"" + c.reason +
                            "\",\"score\":null}\n";
            else
                expected += std::to_string(frame) + ",\"" + name + "\"," + NtscSeconds(frame) + "," +
                            (keyframe ? "yes" : "no") + ",clean," + bytes + "," + c.reason + ",\n";
        }
        EXPECT_EQ(Stills(out), names);
        EXPECT_EQ(fixtures::ReadFile(manifest), expected);
    }
}

// SIGKILL in the middle of a PNG run: each row names a complete still (pngcheck), in frame
// order, with its size; every still in the folder has its row but at most the one renamed last
// (the kill landing between its rename and its row). A --skip-existing rerun, after one of the
// stills was removed, lists every frame in order: the stills it keeps untouched (the same file,
// not written again) with no keyframe or damage, as it did not decode them for their still.
TEST(CliManifest, AKilledRunListsOnlyCompleteStillsAndARerunListsThemAll)
{
    const std::string clip = LongClip();
    ASSERT_FALSE(clip.empty());
    const std::string out = fixtures::ScratchDir();
    const std::string records = fixtures::ScratchDir();
    const std::vector<std::string> run = {"convert", clip, out, "--format", "png"};
    const pid_t pid = StartCli(With(run, {"--manifest", records + "/killed.csv"}), records);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(StopWhen(pid, [&] { return Stills(out).size() >= 5; }));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(WaitCli(pid), 128 + SIGKILL);

    const std::vector<std::string> left = Stills(out);
    ASSERT_GE(left.size(), 5u);
    ASSERT_LT(left.size(), 300u) << "the run ended before the kill";
    EXPECT_EQ(PngErrors(out, left), "");
    const auto rows = CsvRows(fixtures::ReadFile(records + "/killed.csv"));
    EXPECT_GE(rows.size() + 1, left.size());
    ASSERT_LE(rows.size(), left.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 8u);
        EXPECT_EQ(rows[i][0], std::to_string(i));
        EXPECT_EQ(rows[i][1], PngName(static_cast<uint32_t>(i)));
        EXPECT_EQ(rows[i][5], std::to_string(fixtures::ReadFile(out + "/" + rows[i][1]).size()));
    }
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(left[i], PngName(static_cast<uint32_t>(i)));  // renamed in frame order

    // A gap: that still is written again, and the ones after it are kept by the batch itself.
    ASSERT_TRUE(fs::remove(out + "/" + left[2]));
    std::map<std::string, struct stat> kept;
    for (const std::string& name : left) {
        struct stat st{};
        if (::stat((out + "/" + name).c_str(), &st) == 0)
            kept[name] = st;
    }
    const CliResult rerun = RunCli(With(run, {"--skip-existing", "--manifest", records + "/rerun.csv"}));
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    const std::vector<std::string> all = Stills(out);
    ASSERT_EQ(all.size(), 300u);
    EXPECT_FALSE(HasHiddenFiles(out));
    EXPECT_EQ(PngErrors(out, all), "");
    const auto listed = CsvRows(fixtures::ReadFile(records + "/rerun.csv"));
    ASSERT_EQ(listed.size(), 300u);
    for (uint32_t i = 0; i < 300; ++i) {
        const std::string name = PngName(i);
        SCOPED_TRACE(name);
        ASSERT_EQ(listed[i].size(), 8u);
        EXPECT_EQ(listed[i][0], std::to_string(i));
        EXPECT_EQ(listed[i][1], name);
        struct stat st{};
        ASSERT_EQ(::stat((out + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(listed[i][5], std::to_string(st.st_size));
        EXPECT_EQ(listed[i][6], "every");  // kept or written, the run chose it
        EXPECT_EQ(listed[i][7], "");
        const auto before = kept.find(name);
        if (before != kept.end()) {
            EXPECT_EQ(listed[i][3], "");
            EXPECT_EQ(listed[i][4], "");
            EXPECT_EQ(st.st_ino, before->second.st_ino);
            EXPECT_EQ(st.st_mtim.tv_sec, before->second.st_mtim.tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, before->second.st_mtim.tv_nsec);
        } else {
            EXPECT_TRUE(listed[i][3] == "yes" || listed[i][3] == "no") << listed[i][3];
            EXPECT_EQ(listed[i][4], "clean");
        }
    }
}

// A file system of the test's making that holds the output folder alone: statvfs(2) answers
// what its files leave of `capacity` bytes, and a still's write that would take more fails as
// a full disk fails it (ENOSPC), so that a run that does not stop in time fails there.
constexpr uint64_t kBlock = 4096;
std::string g_folder;
uint64_t g_capacity = 0;

uint64_t Blocks(uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

uint64_t FolderBytes()
{
    uint64_t used = 0;
    for (const auto& entry : fs::directory_iterator(g_folder))
        used += Blocks(entry.file_size());
    return used;
}

int SmallStatvfs(const char*, struct statvfs* fs)
{
    *fs = {};
    fs->f_bsize = fs->f_frsize = kBlock;
    fs->f_blocks = g_capacity / kBlock;
    fs->f_bfree = fs->f_bavail = (g_capacity - std::min(g_capacity, FolderBytes())) / kBlock;
    return 0;
}

long SmallWrite(int fd, const void* data, size_t size)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return -1;
    const auto now = static_cast<uint64_t>(st.st_size);
    if (FolderBytes() + Blocks(now + size) - Blocks(now) > g_capacity) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, uint64_t blocks)
    {
        g_folder = folder;
        g_capacity = blocks * kBlock;
        SetStatvfsHook(SmallStatvfs);
        SetTiffWriteHook(SmallWrite);
    }
    ~SmallFileSystem()
    {
        SetStatvfsHook(nullptr);
        SetTiffWriteHook({});
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
};

// PNGs of the long clip (320 x 240) are 24 to 27 KB: 7 blocks. A run whose stills' sizes are
// known only once written stops, before the disk is full, once the room left would not hold the
// stills that may be in hand at once; the stills written are whole and listed. The size of an
// uncompressed TIFF is known before writing: the run is refused up front, as before.
TEST(CliRoomWatch, APngRunStopsBeforeTheDiskIsFullWithItsStillsWholeAndListed)
{
    const std::string clip = LongClip();
    ASSERT_FALSE(clip.empty());
    // Stills that may be in hand at once, each taken as large as the largest so far and a
    // quarter more (9 blocks).
    const uint64_t inHand = 2 * uint64_t{StillEncoders::DefaultThreads()} + 1;
    const struct {
        const char* name;
        uint64_t blocks;
        std::vector<std::string> options;
        int status;
        const char* message;  // what the message starts with after the program's name, "{out}" the folder
        bool roomStop;        // it goes on "after frame N: ..."
        bool refused;         // before anything is written, the manifest too
    } cases[] = {
        {"room for all", 100000, {"--format", "png", "--end", "29"}, 0, "", false, false},
        {"room for about 20", inHand * 9 + 20 * 7, {"--format", "png"}, 1,
         "not enough free space in '{out}' to go on after frame ", true, false},
        {"room for one", 10, {"--format", "png"}, 1, "not enough free space in '{out}' to go on after frame ", true,
         false},
        {"no room for one", 5, {"--format", "png"}, 1,
         "cannot write '{out}/00,00,00,00.png': No space left on device\n", false, false},
        {"TIFF, planned before", 100, {"--format", "tiff"}, 1,
         "not enough free space in '{out}': the run needs 70.0 MB for 300 files, 0.4 MB are free\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        const std::string manifest = fixtures::ScratchDir() + "/run.csv";
        Outcome r;
        {
            SmallFileSystem small(out, c.blocks);
            r = RunInProcess(With({"convert", clip, out, "--manifest", manifest}, c.options));
        }
        EXPECT_EQ(r.status, c.status);
        std::string message = c.message;
        if (const size_t at = message.find("{out}"); at != std::string::npos)
            message.replace(at, 5, out);
        ASSERT_EQ(r.err.rfind(message.empty() ? "" : "stillcutter-cli: " + message, 0), 0u) << r.err;
        const std::vector<std::string> left = Stills(out);
        if (c.roomStop) {
            // "N: stills of up to 0.0 MB are being written, 0.1 MB are free; every file ..."
            const std::string rest = r.err.substr(message.size() + 17);
            const uint32_t last = static_cast<uint32_t>(std::stoul(rest));
            const std::string after = rest.substr(rest.find(':'));
            EXPECT_EQ(after.rfind(": stills of up to 0.0 MB are being written, ", 0), 0u) << r.err;
            const std::string end = " MB are free; every file written is complete\n";
            EXPECT_EQ(after.substr(after.size() - std::min(after.size(), end.size())), end) << r.err;
            ASSERT_EQ(left.size(), last + 1u);
        }
        if (c.status == 0) {
            EXPECT_EQ(left.size(), 30u);
        }
        for (size_t i = 0; i < left.size(); ++i)
            EXPECT_EQ(left[i], PngName(static_cast<uint32_t>(i)));
        EXPECT_FALSE(HasHiddenFiles(out));
        EXPECT_EQ(PngErrors(out, left), "");
        if (c.refused) {
            EXPECT_TRUE(left.empty());
            EXPECT_FALSE(fs::exists(manifest));
        } else {
            ExpectListed(manifest, out, left);
        }
    }
}

// A still's write failing in the middle of a run (the disk full), at once or after part of it
// was written: the run ends there with 1 and the one line; the stills before it are whole (the
// bytes a run without the failure writes), the failed one left no file, not even its temporary
// part, and the manifest lists exactly the stills there.
TEST(CliManifest, AFailedWriteEndsTheRunWithTheStillsBeforeItWholeAndListed)
{
    const std::string clip = ShortClip();
    const struct {
        const char* format;
        const char* extension;
        int failing;       // the still (from 1) whose write fails
        bool partWritten;  // half of it is written before the failure
    } cases[] = {
        {"png", "png", 5, false},
        {"png", "png", 5, true},
        {"png", "png", 1, true},
        {"tiff-deflate", "tif", 3, true},
        {"jpeg", "jpg", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ", still " + std::to_string(c.failing) +
                     (c.partWritten ? " half written" : ""));
        const std::string whole = fixtures::ScratchDir();
        ASSERT_EQ(RunCli({"convert", clip, whole, "--format", c.format}).status, 0);
        const auto reference = FolderFiles(whole);

        const std::string out = fixtures::ScratchDir();
        const std::string manifest = fixtures::ScratchDir() + "/run.csv";
        int writes = 0;
        SetTiffWriteHook([&](int fd, const void* data, size_t size) -> long {
            ++writes;
            if (c.partWritten && writes == c.failing)
                return ::write(fd, data, size / 2);
            if (writes == c.failing + (c.partWritten ? 1 : 0)) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        });
        const Outcome r = RunInProcess({"convert", clip, out, "--format", c.format, "--manifest", manifest});
        SetTiffWriteHook({});
        const auto name = [&](int frame) {
            const std::string tif = StillName(static_cast<uint32_t>(frame), 25.0);
            return tif.substr(0, tif.size() - 3) + c.extension;
        };
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "stillcutter-cli: cannot write '" + out + "/" + name(c.failing - 1) +
                             "': No space left on device\n");
        std::vector<std::string> expected;
        for (int frame = 0; frame < c.failing - 1; ++frame)
            expected.push_back(name(frame));
        EXPECT_EQ(Stills(out), expected);
        EXPECT_FALSE(HasHiddenFiles(out));
        for (const std::string& still : Stills(out))
            EXPECT_TRUE(fixtures::ReadFile(out + "/" + still) == reference.at(still)) << still;
        ExpectListed(manifest, out, expected);
    }
}

}  // namespace
