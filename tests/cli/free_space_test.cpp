// The free-space check of convert and frame, run in this process with statvfs(2) replaced by a
// file system of the test's making: a run that does not fit is refused before it writes
// anything, one that fits is written whole; a list's frames are counted as written, each once.
#include "cli_fixtures.h"
#include "in_process.h"
#include "output_space.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/statvfs.h>

using namespace clitest;

namespace {

// What the replaced statvfs(2) answers.
struct FakeFileSystem {
    bool answers = true;  // false: the call fails (ENOSYS)
    unsigned long blockSize = 4096;
    fsblkcnt_t freeBlocks = 0;
    fsfilcnt_t files = 0;  // slots for files in all; 0: no fixed number
    fsfilcnt_t freeFiles = 0;
};

FakeFileSystem g_fake;
std::vector<std::string> g_asked;  // the paths statvfs was asked about

int FakeStatvfs(const char* path, struct statvfs* fs)
{
    g_asked.emplace_back(path);
    if (!g_fake.answers) {
        errno = ENOSYS;
        return -1;
    }
    *fs = {};
    fs->f_bsize = fs->f_frsize = g_fake.blockSize;
    fs->f_blocks = g_fake.freeBlocks + 1000;
    fs->f_bfree = fs->f_bavail = g_fake.freeBlocks;
    fs->f_files = g_fake.files;
    fs->f_ffree = fs->f_favail = g_fake.freeFiles;
    return 0;
}

// statvfs(2) answers as `fake` for the life of this object.
class FakeStatvfsScope {
public:
    explicit FakeStatvfsScope(const FakeFileSystem& fake)
    {
        g_fake = fake;
        g_asked.clear();
        SetStatvfsHook(FakeStatvfs);
    }
    ~FakeStatvfsScope() { SetStatvfsHook(nullptr); }
    FakeStatvfsScope(const FakeStatvfsScope&) = delete;
    FakeStatvfsScope& operator=(const FakeStatvfsScope&) = delete;
};

// `text` with every "{out}" replaced by `out`.
std::string WithFolder(std::string text, const std::string& out)
{
    for (size_t at; (at = text.find("{out}")) != std::string::npos;)
        text.replace(at, 5, out);
    return text;
}

// The 30 stills of the short clip are 9,472 bytes each: 3 blocks of 4 KB, 12 KB a still.
TEST(CliFreeSpace, RefusesARunThatDoesNotFitAndWritesOneThatDoes)
{
    const std::string clip = ShortClip();
    const struct {
        const char* name;
        std::vector<std::string> args;  // "{out}": the output folder
        FakeFileSystem fs;
        int status;
        size_t files;         // written into the folder
        const char* message;  // the one line on standard error, "" for none
    } cases[] = {
        {"30 stills on 200 KB", {"convert", clip, "{out}"}, {.freeBlocks = 50}, 1, 0,
         "not enough free space in '{out}': the run needs 0.4 MB for 30 files, 0.2 MB are free"},
        {"10 of them on 200 KB", {"convert", clip, "{out}", "--end", "9"}, {.freeBlocks = 50}, 0, 10, ""},
        {"10 on just their blocks", {"convert", clip, "{out}", "--end", "9"}, {.freeBlocks = 30}, 0, 10, ""},
        {"10 on a block less", {"convert", clip, "{out}", "--end", "9"}, {.freeBlocks = 29}, 1, 0,
         "not enough free space in '{out}': the run needs 0.1 MB for 10 files, 0.1 MB are free"},
        {"10 in 16 KB blocks", {"convert", clip, "{out}", "--end", "9"},
         {.blockSize = 16384, .freeBlocks = 9}, 1, 0,
         "not enough free space in '{out}': the run needs 0.2 MB for 10 files, 0.1 MB are free"},
        {"a slot for a file too few", {"convert", clip, "{out}"},
         {.freeBlocks = 1000, .files = 100, .freeFiles = 29}, 1, 0,
         "no room for 30 more files in '{out}': the file system has 29 left"},
        {"a slot for each file", {"convert", clip, "{out}"},
         {.freeBlocks = 1000, .files = 100, .freeFiles = 30}, 0, 30, ""},
        {"no fixed number of files", {"convert", clip, "{out}"}, {.freeBlocks = 1000}, 0, 30, ""},
        {"a file system that cannot be asked", {"convert", clip, "{out}"}, {.answers = false}, 0, 30, ""},
        // A list's frames, each counted once.
        {"a list of 10 on just their blocks", {"convert", clip, "{out}", "--frames", "0,5,10-17,5"},
         {.freeBlocks = 30}, 0, 10, ""},
        {"a list of 10 on a block less", {"convert", clip, "{out}", "--frames", "0,5,10-17,5"}, {.freeBlocks = 29}, 1,
         0, "not enough free space in '{out}': the run needs 0.1 MB for 10 files, 0.1 MB are free"},
        {"2 times' frames on a block less", {"convert", clip, "{out}", "--times", "0,0.01,0.5"}, {.freeBlocks = 5}, 1,
         0, "not enough free space in '{out}': the run needs 0.0 MB for 2 files, 0.0 MB are free"},
        {"2 times' frames on their blocks", {"convert", clip, "{out}", "--times", "0,0.01,0.5"}, {.freeBlocks = 6}, 0,
         2, ""},
        {"frame: a block short", {"frame", clip, "3", "{out}/f.tif"}, {.freeBlocks = 2}, 1, 0,
         "not enough free space in '{out}': the run needs 0.0 MB for 1 files, 0.0 MB are free"},
        {"frame: its blocks", {"frame", clip, "3", "{out}/f.tif"}, {.freeBlocks = 3}, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(WithFolder(a, out));
        Outcome r;
        std::vector<std::string> asked;
        {
            FakeStatvfsScope fake(c.fs);
            r = RunInProcess(args);
            asked = g_asked;
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, *c.message ? "stillcutter-cli: " + WithFolder(c.message, out) + "\n" : "");
        EXPECT_EQ(FolderFiles(out).size(), c.files);
        // The file system asked about is the output folder's.
        ASSERT_FALSE(asked.empty());
        for (const std::string& path : asked)
            EXPECT_EQ(path, out);
    }
}

}  // namespace
