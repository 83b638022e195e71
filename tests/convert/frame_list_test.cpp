// Lists of frames and times: read from the command line's text and from list files (comments,
// blank lines, CR LF, a byte order mark), every bad item named, on its line in a file; resolved
// into sorted distinct frames, a time giving the frame on show at it exactly at and around frame
// boundaries (rational rates, variable-rate presentation times), and every frame or time past
// the stream or outside the range named with the bound it breaks.
#include "convert/frame_list.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

Ranges RangesOf(const FrameList& list)
{
    Ranges ranges;
    for (const ListItem& item : list.items)
        ranges.emplace_back(item.first, item.last);
    return ranges;
}

TEST(FrameList, FramesOnTheCommandLine)
{
    const struct {
        const char* text;
        Ranges items;
        const char* fault;
    } cases[] = {
        {"10,250,1000-1100", {{10, 10}, {250, 250}, {1000, 1100}}, ""},
        {" 7 , 8-9 ,5 - 6", {{7, 7}, {8, 9}, {5, 6}}, ""},
        {"0,4294967295,3-3", {{0, 0}, {4294967295u, 4294967295u}, {3, 3}}, ""},
        {"", {}, "holds an empty item"},
        {"1,,2", {}, "holds an empty item"},
        {"1,", {}, "holds an empty item"},
        {"10,x2", {}, "holds 'x2', which is not a frame number or a range N-M"},
        {"-5", {}, "holds '-5', which is not a frame number or a range N-M"},
        {"5-", {}, "holds '5-', which is not a frame number or a range N-M"},
        {"1-2-3", {}, "holds '1-2-3', which is not a frame number or a range N-M"},
        {"+1", {}, "holds '+1', which is not a frame number or a range N-M"},
        {"1.5", {}, "holds '1.5', which is not a frame number or a range N-M"},
        {"20-10", {}, "holds '20-10', which is a range that runs backwards"},
        {"4294967296", {}, "holds '4294967296', which is too large for a frame number (at most 4294967295)"},
        {"1-99999999999", {}, "holds '1-99999999999', which is too large for a frame number (at most 4294967295)"},
        {"@", {}, "names no list file after '@'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FrameList list;
        EXPECT_EQ(ParseList(ListKind::Frames, c.text, list), c.fault);
        if (*c.fault == '\0') {
            EXPECT_EQ(RangesOf(list), c.items);
            EXPECT_EQ(list.kind, ListKind::Frames);
            EXPECT_EQ(list.file, "");
        }
    }
    FrameList list;
    EXPECT_EQ(ParseList(ListKind::Frames, "@some dir/frames.txt", list), "");
    EXPECT_EQ(list.file, "some dir/frames.txt");
    EXPECT_TRUE(list.items.empty());
}

TEST(FrameList, TimesOnTheCommandLine)
{
    FrameList list;
    ASSERT_EQ(ParseList(ListKind::Times, "12.5, 00:01:02.5,0,7.000000001", list), "");
    ASSERT_EQ(list.items.size(), 4u);
    const std::vector<std::pair<uint64_t, uint64_t>> times = {{125, 10}, {625, 10}, {0, 1}, {7000000001, 1000000000}};
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(list.items[i].time.numerator, times[i].first) << i;
        EXPECT_EQ(list.items[i].time.denominator, times[i].second) << i;
    }
    EXPECT_EQ(list.items[1].text, "00:01:02.5");
    for (const char* bad : {"1.5s", "1:2:3", "10-20", "1:00:60"}) {
        EXPECT_EQ(ParseList(ListKind::Times, std::string("1,") + bad, list),
                  std::string("holds '") + bad + "', which is not a time (seconds such as 12.5, or HH:MM:SS[.fff])");
    }
    EXPECT_EQ(ParseList(ListKind::Times, "1,,2", list), "holds an empty item");
}

TEST(FrameList, ListFiles)
{
    const struct {
        const char* name;
        ListKind kind;
        std::string content;
        Ranges items;
        std::vector<size_t> lines;
        const char* error;  // after "the list file 'PATH'" or before it: see below
    } cases[] = {
        {"plain", ListKind::Frames, "10\n250\n1000-1100\n", {{10, 10}, {250, 250}, {1000, 1100}}, {1, 2, 3}, ""},
        {"comments and blanks", ListKind::Frames, "# the cuts\n\n  20-22   # a run\n\t7\n\n", {{20, 22}, {7, 7}},
         {3, 4}, ""},
        {"CR LF, no end", ListKind::Frames, "5\r\n6\r\n7", {{5, 5}, {6, 6}, {7, 7}}, {1, 2, 3}, ""},
        {"byte order mark", ListKind::Frames, "\xEF\xBB\xBF" "5\n", {{5, 5}}, {1}, ""},
        {"empty", ListKind::Frames, "", {}, {}, "holds no frame numbers"},
        {"blanks and comments only", ListKind::Frames, "\n  \n# none\n", {}, {}, "holds no frame numbers"},
        {"no times", ListKind::Times, "# later\n", {}, {}, "holds no times"},
        {"bad line", ListKind::Frames, "1\n2\n\nabc\n5\n", {}, {}, "line 4: 'abc' is not a frame number or a range N-M"},
        {"two on a line", ListKind::Frames, "1\n10,20\n", {}, {}, "line 2: '10,20' is more than one item (one a line)"},
        {"backwards", ListKind::Frames, "# x\n9-3\n", {}, {}, "line 2: '9-3' is a range that runs backwards"},
        {"bad time", ListKind::Times, "1.5\r\n00:00:0x\r\n", {}, {},
         "line 2: '00:00:0x' is not a time (seconds such as 12.5, or HH:MM:SS[.fff])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtures::ScratchDir() + "/list.txt";
        ASSERT_TRUE(fixtures::WriteFile(path, c.content));
        FrameList list;
        ASSERT_EQ(ParseList(c.kind, "@" + path, list), "");
        std::string error;
        const bool read = ReadListFile(list, error);
        const std::string file = "the list file '" + path + "'";
        if (*c.error == '\0') {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(RangesOf(list), c.items);
            std::vector<size_t> lines;
            for (const ListItem& item : list.items)
                lines.push_back(item.line);
            EXPECT_EQ(lines, c.lines);
        } else if (std::string(c.error).starts_with("line ")) {
            EXPECT_FALSE(read);
            const std::string e = c.error;
            const size_t colon = e.find(':');
            EXPECT_EQ(error, e.substr(0, colon) + " of " + file + e.substr(colon));
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, file + " " + c.error);
        }
    }
    const std::string dir = fixtures::ScratchDir();
    for (const auto& [path, reason] : {std::pair{dir + "/missing.txt", "No such file or directory"},
                                       std::pair{dir, "Is a directory"}}) {
        FrameList list;
        ASSERT_EQ(ParseList(ListKind::Frames, "@" + path, list), "");
        std::string error;
        EXPECT_FALSE(ReadListFile(list, error));
        EXPECT_EQ(error, "cannot read the list file '" + path + "': " + reason);
    }
}

// The list `text` of `kind` resolved in `timeline` within `bounds`: its frames, or its error.
std::pair<std::vector<uint32_t>, std::string> Resolved(ListKind kind, const std::string& text,
                                                       const FrameTimeline& timeline, const ListBounds& bounds)
{
    FrameList list;
    const std::string fault = ParseList(kind, text, list);
    EXPECT_EQ(fault, "") << text;
    std::vector<uint32_t> frames;
    std::string error;
    if (!ResolveList(list, timeline, bounds, frames, error))
        return {{}, error};
    return {frames, ""};
}

struct ResolveCase {
    ListKind kind;
    const char* text;
    std::vector<uint32_t> frames;
    const char* error;
};

void Check(const FrameTimeline& timeline, const ListBounds& bounds, const std::vector<ResolveCase>& cases)
{
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [frames, error] = Resolved(c.kind, c.text, timeline, bounds);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(frames, c.frames);
    }
}

constexpr ListKind F = ListKind::Frames;
constexpr ListKind T = ListKind::Times;

// 100 frames at 25 a second: frame k from k / 25 s to (k + 1) / 25 s; the stream ends at 4 s.
TEST(FrameList, ResolvedInAConstantRateStream)
{
    const FrameTimeline timeline(100, media::Fraction{25, 1});
    const ListBounds whole{0, 99, "", ""};
    Check(timeline, whole,
          {
              {F, "10,3,50-53,10", {3, 10, 50, 51, 52, 53}, ""},
              {F, "99,0,98-99", {0, 98, 99}, ""},
              {F, "100", {}, "frame 100 lies past the end of the stream (its last frame is 99)"},
              {F, "5,98-100", {}, "frames 98-100 reach past the end of the stream (its last frame is 99)"},
              // On a frame's start, just before it, inside it.
              {T, "0.04,0.039999999,0.5,00:00:01.999", {0, 1, 12, 49}, ""},
              {T, "3.96,3.999999999", {99}, ""},
              {T, "0.5,0.51,0.519", {12}, ""},  // one frame, written once
              {T, "1,4", {}, "time 4 lies past the end of the stream (its last frame is 99)"},
              {T, "00:01:00", {}, "time 00:01:00 lies past the end of the stream (its last frame is 99)"},
          });
    const ListBounds range{20, 50, "--start-time 0.8", "--end 50"};
    Check(timeline, range,
          {
              {F, "20,50,30-40", {20, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 50}, ""},
              {F, "19", {}, "frame 19 lies before the first frame of the range, 20 (--start-time 0.8)"},
              {F, "5-20", {}, "frames 5-20 begin before the first frame of the range, 20 (--start-time 0.8)"},
              {F, "51", {}, "frame 51 lies past the last frame of the range, 50 (--end 50)"},
              {F, "40-60", {}, "frames 40-60 reach past the last frame of the range, 50 (--end 50)"},
              // The range's own bounds apply before the stream's end is looked at: past both, the
              // stream's end is named.
              {F, "100", {}, "frame 100 lies past the end of the stream (its last frame is 99)"},
              {T, "0.8,2.039", {20, 50}, ""},
              {T, "0.799", {}, "time 0.799 shows frame 19, before the first frame of the range, 20 (--start-time 0.8)"},
              {T, "2.04", {}, "time 2.04 shows frame 51, past the last frame of the range, 50 (--end 50)"},
          });
    const ListBounds unnamed{10, 99, "", ""};
    Check(timeline, unnamed, {{F, "9", {}, "frame 9 lies before the first frame of the range, 10"}});
}

// 30000/1001 frames a second: frame 1 starts at 0.0333666..., frame 30 at exactly 1.001 s.
TEST(FrameList, ResolvedAtARationalRate)
{
    const FrameTimeline timeline(40, media::Fraction{30000, 1001});
    Check(timeline, {0, 39, "", ""},
          {
              {T, "0.033366,0.0333667,1.000999999,1.001", {0, 1, 29, 30}, ""},
              // The end: 40 x 1001 / 30000 = 1.334666... s.
              {T, "1.334666", {39}, ""},
              {T, "1.334667", {}, "time 1.334667 lies past the end of the stream (its last frame is 39)"},
          });
}

// A variable-rate stream in milliseconds: frames at 0, 40, 80, 200 and 210 ms. The last frame
// lasts as long as the one before it, so the stream ends at 220 ms; a stream of one frame ends a
// frame of its average rate after it.
TEST(FrameList, ResolvedByPresentationTimes)
{
    const std::vector<int64_t> ticks = {0, 40, 80, 200, 210};
    const FrameTimeline timeline(ticks, 1, 1000, media::Fraction{25, 1});
    Check(timeline, {0, 4, "", ""},
          {
              {T, "0,0.039,0.04,0.199,0.2,0.209", {0, 1, 2, 3}, ""},
              {T, "0.21,0.219999", {4}, ""},
              {T, "0.22", {}, "time 0.22 lies past the end of the stream (its last frame is 4)"},
          });
    const std::vector<int64_t> one = {0};
    Check(FrameTimeline(one, 1, 1000, media::Fraction{25, 1}), {0, 0, "", ""},
          {
              {T, "0.039", {0}, ""},
              {T, "0.04", {}, "time 0.04 lies past the end of the stream (its last frame is 0)"},
          });
}

// Where an item of a list file breaks a bound, its line says which; a stream without a rate turns
// no time into a frame.
TEST(FrameList, ResolveErrorsNameTheFilesLine)
{
    const FrameTimeline timeline(100, media::Fraction{25, 1});
    FrameList list;
    list.kind = ListKind::Frames;
    list.file = "cuts.txt";
    list.items = {ListItem{"7", 2, 7, 7, {}}, ListItem{"120-130", 5, 120, 130, {}}};
    std::vector<uint32_t> frames;
    std::string error;
    EXPECT_FALSE(ResolveList(list, timeline, {0, 99, "", ""}, frames, error));
    EXPECT_EQ(error, "frames 120-130 (line 5 of the list file 'cuts.txt') reach past the end of the stream (its "
                     "last frame is 99)");
    list.kind = ListKind::Times;
    list.items = {ListItem{"0.1", 3, 0, 0, {1, 10}}};
    EXPECT_FALSE(ResolveList(list, timeline, {10, 99, "", ""}, frames, error));
    EXPECT_EQ(error, "time 0.1 (line 3 of the list file 'cuts.txt') shows frame 2, before the first frame of the "
                     "range, 10");
    EXPECT_FALSE(ResolveList(list, FrameTimeline(100, media::Fraction{}), {0, 99, "", ""}, frames, error));
    EXPECT_EQ(error, "the stream's frame rate cannot turn times into frames");
}

}  // namespace
