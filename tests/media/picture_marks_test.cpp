// What a frame source says of the picture behind each frame: a keyframe or not, and clean,
// concealed or a repeat of the one before, the same by a batch's read-ahead as by single
// fetches in any order.
#include "avi_test_util.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using pixels::PictureDamage;

std::string Scratch(const std::string& name, const std::string& bytes)
{
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

// Every frame's marks: through a batch's read-ahead, and fetched one by one backwards.
std::vector<pixels::PictureMarks> MarksOf(const std::string& path, bool batch)
{
    avitest::Opened o = avitest::Open(path, batch ? media::FrameSourceUse::Batches : media::FrameSourceUse::Fetches);
    std::vector<pixels::PictureMarks> marks(o ? o.length : 0);
    if (!o)
        return marks;
    if (batch)
        o.source->ReadAhead(0, o.length - 1, o.source->StillLayout());
    for (uint32_t n = 0; n < o.length; ++n) {
        const uint32_t i = batch ? n : o.length - 1 - n;
        EXPECT_NE(o.source->GetStill(i), nullptr) << "frame " << i;
        marks[i] = o.source->Marks();
    }
    return marks;
}

// The coded pictures ffprobe says are keyframes, in display order (null chunks are no pictures
// to it).
std::set<uint32_t> ProbedKeyframes(const std::string& path)
{
    std::string listing;
    EXPECT_EQ(fixtures::Run("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 " + path,
                            &listing),
              0);
    std::set<uint32_t> keyframes;
    uint32_t n = 0;
    for (size_t at = 0; at < listing.size(); ++n) {
        if (listing[at] == '1')
            keyframes.insert(n);
        const size_t end = listing.find('\n', at);
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    return keyframes;
}

TEST(PictureMarks, RepeatsKeyframesAndConcealedPicturesAreMarkedByEveryRoute)
{
    // Frames 20, 21 and 45 dropped: the AVI muxer writes null chunks in their place. A
    // keyframe every 12 pictures coded, so the null chunks shift where the keyframes fall.
    const std::string nulls = fixtures::Video(
        "marks_nulls.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 60 "
                           "-vf \"select='not(between(n\\,20\\,21)+eq(n\\,45))'\" -fps_mode passthrough "
                           "-c:v mpeg4 -q:v 5 -bf 2 -g 12 -sc_threshold 1000000000");
    ASSERT_FALSE(nulls.empty());
    const std::set<uint32_t> repeated = {20, 21, 45};
    const std::set<uint32_t> keyframes = ProbedKeyframes(nulls);
    ASSERT_GE(keyframes.size(), 5u);
    for (bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "read ahead" : "fetched backwards");
        const std::vector<pixels::PictureMarks> marks = MarksOf(nulls, batch);
        ASSERT_EQ(marks.size(), 63u);
        // The pictures coded: 60.
        uint32_t coded = 0;
        for (uint32_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            if (repeated.count(i)) {
                EXPECT_EQ(marks[i].damage, PictureDamage::Repeated);
                continue;
            }
            EXPECT_EQ(marks[i].damage, PictureDamage::Clean);
            EXPECT_EQ(marks[i].keyframe, keyframes.count(coded) == 1);
            ++coded;
        }
        EXPECT_EQ(coded, 60u);
    }

    // Chunks 10 and 30 hit in the middle: the decoder conceals the damage.
    const std::string intact = fixtures::ReadFile(fixtures::Video(
        "marks_intact.avi", "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 40 -c:v mpeg4 -q:v 5 -bf 0 -g 100"));
    ASSERT_FALSE(intact.empty());
    const std::string damaged = Scratch("marks_damaged.avi", avi_writer::DamageChunks(intact, {10, 30}, false));
    for (bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "damaged, read ahead" : "damaged, fetched backwards");
        const std::vector<pixels::PictureMarks> marks = MarksOf(damaged, batch);
        ASSERT_EQ(marks.size(), 40u);
        for (uint32_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(marks[i].damage, i == 10 || i == 30 ? PictureDamage::Concealed : PictureDamage::Clean);
            EXPECT_EQ(marks[i].keyframe, i == 0);
        }
    }
}

}  // namespace
