#include "support/other_containers.h"

#include "support/fixtures.h"
#include "support/mp4_edit_list.h"

#include <gtest/gtest.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace fixtures {

std::string H264Mp4()
{
    return Video("lavf_h264_bpyramid.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 90 -c:v libx264 "
                                           "-g 25 -bf 3 -x264-params b-pyramid=normal -pix_fmt yuv420p");
}

std::string H264Mp4WithEditList() { return Video("lavf_h264_edit.mp4", "-ss 0.37 -i '" + H264Mp4() + "' -c copy"); }

std::string RotatedMp4(int degrees)
{
    return Video("lavf_rotate" + std::to_string(degrees) + ".mp4",
                 "-i '" + H264Mp4() + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees));
}

std::string VariableRateMp4()
{
    return Video("lavf_vfr.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 60 "
                                 "-vf setpts='(N+0.3*sin(N))/25/TB' -fps_mode passthrough -c:v libx264 "
                                 "-g 20 -bf 2 -pix_fmt yuv420p");
}

std::string H264Mp4Trimmed(int first, int frames)
{
    const std::string name = "trimmed_" + std::to_string(first) + "_" + std::to_string(frames) + ".mp4";
    const std::string bytes = RetrimEditList(ReadFile(H264Mp4()), first / 25.0, frames / 25.0);
    EXPECT_FALSE(bytes.empty()) << "no edit list to trim";
    const std::string path = ScratchDir() + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
}

std::string CutShort(const std::string& path, size_t bytes, const std::string& name)
{
    const std::string whole = ReadFile(path);
    EXPECT_LT(bytes, whole.size());
    const std::string cut = ScratchDir() + "/" + name;
    EXPECT_TRUE(WriteFile(cut, whole.substr(0, bytes)));
    return cut;
}

std::string MatroskaWithoutCues()
{
    namespace fs = std::filesystem;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path path = fs::path(STILLCUTTER_BUILD_DIR) / "test-fixtures" / "lavf_nocues_320x240_250.mkv";
    if (fs::exists(path) && fs::file_size(path) > 0)
        return path.string();
    fs::create_directories(path.parent_path());
    // Side by side with other test programs: each writes its own partial file.
    const std::string partial = path.string() + ".part" + std::to_string(::getpid());
    std::string log;
    const std::string cmd = "(ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 250 "
                            "-c:v libx264 -preset ultrafast -qp 0 -f matroska pipe:1 > '" + partial + "')";
    if (Run(cmd, &log) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd << "\n" << log;
        return "";
    }
    fs::rename(partial, path);
    return path.string();
}

}  // namespace fixtures
