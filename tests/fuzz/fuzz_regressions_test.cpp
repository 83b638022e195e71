// The inputs of earlier fuzz findings (fuzz/regressions/<target>/, each minimised), run through
// their target's body in every build: in the sanitizer builds a fault that comes back stops
// the test with the sanitizer's report.
#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> Sorted(const fs::path& dir)
{
    std::vector<fs::path> entries(fs::directory_iterator(dir), fs::directory_iterator{});
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(FuzzRegressions, EarlierFindingsRunClean)
{
    const std::map<std::string, int (*)(const uint8_t*, size_t)> targets = {
        {"frame_source", FuzzFrameSource}, {"container", FuzzContainer},
        {"mp4_boxes", FuzzMp4Boxes}, {"mkv_blocks", FuzzMkvBlocks}, {"dv_packs", FuzzDvPacks},
        {"keyframe_sniffer", FuzzKeyframeSniffer}, {"decoder", FuzzDecoder},
        {"command_line", FuzzCommandLine}, {"mpeg_index", FuzzMpegIndex},
    };
    const fs::path root = fs::path(STILLCUTTER_SOURCE_DIR) / "fuzz" / "regressions";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    for (const fs::path& dir : Sorted(root)) {
        const auto target = targets.find(dir.filename().string());
        ASSERT_NE(target, targets.end()) << "no fuzz target is named " << dir.filename();
        for (const fs::path& input : Sorted(dir)) {
            SCOPED_TRACE(input.lexically_relative(root).string());
            const std::string bytes = ReadFile(input);
            EXPECT_EQ(target->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        }
    }
}

}  // namespace
