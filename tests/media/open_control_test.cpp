// The passes an open makes over a file (the block headers of a Matroska file, every packet of a
// file whose index cannot be followed, the movi chunks of an AVI file whose index cannot be
// trusted) tell the open's control how far they have come, and end as soon as it cancels them.
// An MP4 read from its index makes no pass.
#include "media/video_stream.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"
#include "support/other_containers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Report {
    int64_t done = 0;
    int64_t total = 0;
};

struct PassCase {
    const char* name;
    std::string path;
    uint32_t frames;  // 0: not looked at
};

std::vector<PassCase> Passes()
{
    // 276 KB of raw frames, the headers saying 0 frames and no index: the chunks are counted.
    const std::string unfinished = fixtures::ScratchDir() + "/unfinished.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(unfinished, avi_writer::UnfinishedCapture(64, 48, 30)));
    const std::string mkv = fixtures::MatroskaWithoutCues();
    const std::string fragmented =
        fixtures::Video("lavf_nocues_fragmented.mp4", "-i '" + mkv + "' -c copy -movflags frag_keyframe+empty_moov");
    return {
        {"Matroska without cues", mkv, 250},
        // Its last fragment cut short: the demuxer's pass reads what is there.
        {"fragmented MP4 cut short",
         fixtures::CutShort(fragmented, std::filesystem::file_size(fragmented) * 9 / 10, "open_control_cut.mp4"), 0},
        {"AVI without an index", unfinished, 30},
    };
}

TEST(OpenControl, APassReportsHowFarItHasComeThroughTheFile)
{
    for (const PassCase& c : Passes()) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<int64_t>(std::filesystem::file_size(c.path));
        std::vector<Report> reports;
        media::OpenControl control;
        control.progress = [&](int64_t done, int64_t total) { reports.push_back({done, total}); };
        media::OpenFailure failure;
        const auto stream = media::VideoStream::Open(c.path, failure, control);
        ASSERT_NE(stream, nullptr) << failure.detail;
        if (c.frames > 0) {
            EXPECT_EQ(stream->Length(), c.frames);
        }
        // Now and then (a thousandth of the file, 64 KiB at least, apart), forward, within
        // the file.
        ASSERT_GE(reports.size(), 3u);
        EXPECT_LE(reports.size(), size_t(size / 65536 + 1));
        int64_t before = 0;
        for (const Report& r : reports) {
            EXPECT_EQ(r.total, size);
            EXPECT_GE(r.done, before + 65536);
            EXPECT_LE(r.done, size);
            before = r.done;
        }
        // The last one near the end: the pass went through the whole file.
        EXPECT_GT(reports.back().done, size - 2 * 65536 - size / 1000);
    }
}

TEST(OpenControl, AnMp4ReadFromItsIndexMakesNoPass)
{
    const std::string mp4 = fixtures::Video("lavf_nocues_remux.mp4",
                                            "-i '" + fixtures::MatroskaWithoutCues() + "' -c copy -movflags +faststart");
    int reports = 0;
    media::OpenControl control;
    control.progress = [&](int64_t, int64_t) { ++reports; };
    media::OpenFailure failure;
    const auto stream = media::VideoStream::Open(mp4, failure, control);
    ASSERT_NE(stream, nullptr) << failure.detail;
    EXPECT_EQ(stream->Length(), 250u);
    EXPECT_EQ(reports, 0);
    // Cancelled before it begins, it ends as cancelled all the same.
    std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_EQ(media::VideoStream::Open(mp4, failure, control), nullptr);
    EXPECT_EQ(failure.detail, media::kOpenCancelled);
}

TEST(OpenControl, ACancelledPassEndsTheOpenAtOnce)
{
    for (const PassCase& c : Passes()) {
        SCOPED_TRACE(c.name);
        for (const bool before : {true, false}) {
            SCOPED_TRACE(before ? "cancelled before the open" : "cancelled at the first report");
            std::atomic<bool> cancel{before};
            int reports = 0;
            media::OpenControl control;
            control.cancel = &cancel;
            control.progress = [&](int64_t, int64_t) {
                ++reports;
                cancel = true;
            };
            media::OpenFailure failure;
            EXPECT_EQ(media::VideoStream::Open(c.path, failure, control), nullptr);
            EXPECT_EQ(failure.detail, media::kOpenCancelled);
            EXPECT_FALSE(failure.notVideo);
            EXPECT_EQ(reports, before ? 0 : 1);
        }
    }
}

}  // namespace
