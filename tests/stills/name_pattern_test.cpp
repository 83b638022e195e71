// Name patterns: the default gives the timecode names exactly, the fields and their padding,
// the source's stem, and every refusal with its message.
#include "stills/name_pattern.h"

#include "stills/frame_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stills::NameField;
using stills::NamePattern;
using stills::ParseNamePattern;
using stills::StillNaming;

NamePattern Parsed(std::string_view text)
{
    std::string error;
    const std::optional<NamePattern> pattern = ParseNamePattern(text, error);
    EXPECT_TRUE(pattern.has_value()) << error;
    EXPECT_TRUE(error.empty()) << error;
    return pattern.value_or(stills::DefaultNamePattern());
}

// The default pattern names a frame as MakeFrameFileName does, with the extension asked for.
TEST(NamePattern, DefaultGivesTheTimecodeNames)
{
    const NamePattern pattern = stills::DefaultNamePattern();
    EXPECT_EQ(pattern.Text(), "{timecode}");
    const double rates[] = {25.0, 30000.0 / 1001.0, 24000.0 / 1001.0, 23.976, 1.0, 60.0};
    const uint32_t frames[] = {0, 1, 23, 24, 25, 29, 30, 59, 60, 1799, 1800, 86399, 107892, 33554432, 0xFFFFFFFFu};
    for (const double fps : rates) {
        for (const uint32_t frame : frames) {
            SCOPED_TRACE(std::to_string(fps) + " fps, frame " + std::to_string(frame));
            StillNaming facts;
            facts.timecode = FrameTimecode(frame, fps);
            facts.frame = frame;
            facts.frameCount = 1500;
            facts.timeNum = frame;
            facts.timeDen = 25;
            facts.source = "clip";
            const std::string tif = MakeFrameFileName("out dir", frame, fps);
            EXPECT_EQ(stills::StillPath("out dir", pattern, facts, "tif"), tif);
            EXPECT_EQ(stills::StillPath("out dir", pattern, facts, "png"), tif.substr(0, tif.size() - 3) + "png");
        }
    }
    StillNaming timed;
    timed.timecode = TimedFrameTimecode(3725, 104);
    EXPECT_EQ(stills::StillPath("d", pattern, timed, "tif"), MakeTimedFrameFileName("d", 3725, 104));
    EXPECT_EQ(stills::StillPath("", pattern, timed, "jpg"), "/01,02,05,104.jpg");
}

TEST(NamePattern, FieldsAndPadding)
{
    StillNaming facts;
    facts.timecode = "00,00,12,01";
    facts.frame = 301;
    facts.frameCount = 1500;
    facts.timeNum = 301;
    facts.timeDen = 25;
    facts.source = "Take.2";
    const struct { const char* pattern; uint32_t frameCount; const char* name; } rows[] = {
        {"{source}_{frame}", 1500, "Take.2_0301"},
        {"{frame}", 999, "301"},
        {"{frame}", 1000, "0301"},  // the digits of the count, not of the last index
        {"{frame}", 0, "301"},      // no count: no padding
        {"{frame}", 4294967295u, "0000000301"},
        {"{frame:01}", 1500, "301"},  // never cut short
        {"{frame:06}", 1500, "000301"},
        {"{frame:010}", 1500, "0000000301"},
        {"{time}", 1500, "12.040"},
        {"{timecode} {time}s", 1500, "00,00,12,01 12.040s"},
        {"a}b{frame:04}", 1500, "a}b0301"},  // a lone '}' is text
        {"{source}{source}-{frame}.x", 1500, "Take.2Take.2-0301.x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pattern);
        std::string error;
        const auto pattern = ParseNamePattern(r.pattern, error);
        ASSERT_TRUE(pattern.has_value()) << error;
        facts.frameCount = r.frameCount;
        EXPECT_EQ(pattern->Name(facts), r.name);
    }
    facts.frame = 4294967295u;
    EXPECT_EQ(Parsed("{frame:04}").Name(facts), "4294967295");
    facts.timeNum = 1001;
    facts.timeDen = 60000;
    EXPECT_EQ(Parsed("{time}").Name(facts), "0.017");  // 0.0166833...
    facts.timeNum = 1;
    facts.timeDen = 2000;
    EXPECT_EQ(Parsed("{time}").Name(facts), "0.001");  // a half rounds up
}

TEST(NamePattern, TellsWhichFieldsItUses)
{
    const struct { const char* pattern; bool timecode, frame, time, source, onlyTime; } rows[] = {
        {"{timecode}", true, false, false, false, false},
        {"{source}_{frame:05}", false, true, false, true, false},
        {"{source} {time}", false, false, true, true, true},
        {"{frame}_{time}", false, true, true, false, false},
        {"{timecode}{time}", true, false, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pattern);
        const NamePattern p = Parsed(r.pattern);
        EXPECT_EQ(p.Uses(NameField::Timecode), r.timecode);
        EXPECT_EQ(p.Uses(NameField::Frame), r.frame);
        EXPECT_EQ(p.Uses(NameField::Time), r.time);
        EXPECT_EQ(p.Uses(NameField::Source), r.source);
        EXPECT_EQ(p.UsesOnlyTime(), r.onlyTime);
        EXPECT_EQ(p.Text(), r.pattern);
    }
}

TEST(ParseNamePattern, RefusesWithAMessageNamingThePattern)
{
    const std::string fields = " (fields: {timecode}, {frame}, {frame:0N}, {time}, {source}, {source_timecode})";
    const struct { const char* pattern; std::string message; } rows[] = {
        {"", "the name pattern '' is empty"},
        {"{source}",
         "the name pattern '{source}' cannot keep names apart: it needs {timecode}, {frame}, {time} or {source_timecode}"},
        {"still", "the name pattern 'still' cannot keep names apart: it needs {timecode}, {frame}, {time} or {source_timecode}"},
        {"a/{frame}", "the name pattern 'a/{frame}' holds a '/': stills go into the output folder"},
        {"{frame}/", "the name pattern '{frame}/' holds a '/': stills go into the output folder"},
        {"x{fram}", "the name pattern 'x{fram}' has an unknown field '{fram}'" + fields},
        {"{}", "the name pattern '{}' has an unknown field '{}'" + fields},
        {"{Frame}", "the name pattern '{Frame}' has an unknown field '{Frame}'" + fields},
        {"{frame:4}", "the name pattern '{frame:4}' has an unknown field '{frame:4}'" + fields},
        {"{frame:00}", "the name pattern '{frame:00}' has an unknown field '{frame:00}'" + fields},
        {"{frame:011}", "the name pattern '{frame:011}' has an unknown field '{frame:011}'" + fields},
        {"{frame:004}", "the name pattern '{frame:004}' has an unknown field '{frame:004}'" + fields},
        {"{frame:0N}", "the name pattern '{frame:0N}' has an unknown field '{frame:0N}'" + fields},
        {"{ time}", "the name pattern '{ time}' has an unknown field '{ time}'" + fields},
        {"{{frame}", "the name pattern '{{frame}' has an unknown field '{{frame}'" + fields},
        {"x{frame", "the name pattern 'x{frame' has a '{' that is not closed"},
        {"{frame}{", "the name pattern '{frame}{' has a '{' that is not closed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pattern);
        std::string error;
        EXPECT_FALSE(ParseNamePattern(r.pattern, error).has_value());
        EXPECT_EQ(error, r.message);
    }
}

TEST(SourceStem, DropsTheFolderAndTheLastExtension)
{
    const struct { const char* path; const char* stem; } rows[] = {
        {"/v/Take.2.mov", "Take.2"}, {"clip.avi", "clip"},   {"clip", "clip"},
        {"a.b/clip", "clip"},        {".clip", ".clip"},     {"/v/.clip.mp4", ".clip"},
        {"clip.", "clip"},           {"d/", ""},             {"été, 2.mkv", "été, 2"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(stills::SourceStem(r.path), r.stem) << r.path;
}

}  // namespace
