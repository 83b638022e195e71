// Provenance text: times written exactly (or as a fraction with its rounding), the lines of the
// description, and the software.
#include "stills/still_provenance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using stills::ProvenanceText;
using stills::ProvenanceTime;
using stills::StillOrigin;

TEST(ProvenanceTime, ExactOrTheFractionAndItsRounding)
{
    // Each row pairs a numerator and denominator with the text expected for them. Terminating
    // values such as 301/25 = 12.04 are written in full. Others appear as the reduced fraction
    // with nine rounded decimals, out to the int64 and uint64 extremes.
    const struct { int64_t num; uint64_t den; const char* text; } rows[] = {
        {0, 1, "0 s"},
        {0, 30000, "0 s"},
        {2, 5, "0.4 s"},
        {10, 25, "0.4 s"},
        {301, 25, "12.04 s"},
        {1, 1024, "0.0009765625 s"},
        {1001, 30000, "1001/30000 s (0.033366667 s)"},
        {2002, 60000, "1001/30000 s (0.033366667 s)"},  // reduced
        {1, 3, "1/3 s (0.333333333 s)"},
        {2, 3, "2/3 s (0.666666667 s)"},
        {-1, 3, "-1/3 s (-0.333333333 s)"},
        {-3, 4, "-0.75 s"},
        {90000 * 1001LL, 30000, "3003 s"},
        {std::numeric_limits<int64_t>::max(), 1000, "9223372036854775.807 s"},
        {std::numeric_limits<int64_t>::max(), 3, "9223372036854775807/3 s (3074457345618258602.333333333 s)"},
        {std::numeric_limits<int64_t>::min(), 7, "-9223372036854775808/7 s (-1317624576693539401.142857143 s)"},
        {1, std::numeric_limits<uint64_t>::max(), "1/18446744073709551615 s (0.000000000 s)"},
    };
    for (const auto& r : rows) {
        // This names the failing pair, since every row shares one assertion.
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        EXPECT_EQ(ProvenanceTime(r.num, r.den), r.text);
    }
}

TEST(ProvenanceText, OneFactALineAndTheSoftware)
{
    StillOrigin origin;
    // Only the file name is expected after "Source:"; the folders are dropped.
    origin.source = "/home/ann/videos/Take 2.mov";
    origin.frame = 10;
    origin.timeNum = 2;
    origin.timeDen = 5;
    origin.timecode = "00,00,00,10";
    origin.pictureOptions = "deinterlaced, square pixels, 16 bits";
    origin.version = "1.2";
    // The time is expected as ProvenanceTime writes timeNum/timeDen, so 2/5 becomes 0.4 s.
    stills::StillText text = ProvenanceText(origin);
    EXPECT_EQ(text.description, "Source: Take 2.mov\nFrame: 10\nTime: 0.4 s\nTimecode: 00,00,00,10\n"
                                "Picture: deinterlaced, square pixels, 16 bits");
    EXPECT_EQ(text.software, "Stillcutter 1.2");

    // The same words whatever folder the program was given the file in.
    origin.source = "Take 2.mov";
    EXPECT_EQ(ProvenanceText(origin).description, text.description);

    // The line feed in the name is expected as '?', so the description keeps one fact to a line.
    origin.source = "two\nlines.avi";
    // This is the largest uint32 frame number, expected in full.
    origin.frame = 4294967295u;
    origin.timeNum = 1001;
    origin.timeDen = 30000;
    origin.timecode = "39768,12,15,01";
    // Empty picture options are expected to read "as stored", and an empty version leaves the
    // software as the bare name.
    origin.pictureOptions.clear();
    origin.version.clear();
    text = ProvenanceText(origin);
    EXPECT_EQ(text.description, "Source: two?lines.avi\nFrame: 4294967295\nTime: 1001/30000 s (0.033366667 s)\n"
                                "Timecode: 39768,12,15,01\nPicture: as stored");
    EXPECT_EQ(text.software, "Stillcutter");
}

}  // namespace
