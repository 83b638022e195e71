// Frame numbers on the command line (--start, --end, frame's N): plain decimals that fit the
// 32 bits of a frame number. A larger one, however long, is a usage error naming it; one at
// the limit, or written with leading zeros, is taken as the number it is.
#include "cli_fixtures.h"
#include "cli_options.h"
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

TEST(CliFrameNumbers, ReadAsPlainDecimalsOf32Bits)
{
    using F = NumberFault;
    const struct {
        std::string text;
        NumberFault fault;
        uint32_t value;
    } cases[] = {
        {"0",                                 F::kNone,      0},
        {"29",                                F::kNone,      29},
        {"4294967295",                        F::kNone,      4294967295u},
        {"0000000000000000000004294967295",   F::kNone,      4294967295u},
        {"00000000000000000000000000000007",  F::kNone,      7},
        {"4294967296",                        F::kTooLarge,  0},
        {"4294967300",                        F::kTooLarge,  0},
        {"42949672950",                       F::kTooLarge,  0},
        {"18446744073709551615",              F::kTooLarge,  0},
        {"18446744073709551616",              F::kTooLarge,  0},
        {"99999999999999999999999",           F::kTooLarge,  0},
        {std::string(1000, '9'),              F::kTooLarge,  0},
        {"",                                  F::kNotDigits, 0},
        {"-1",                                F::kNotDigits, 0},
        {"+5",                                F::kNotDigits, 0},
        {"1e3",                               F::kNotDigits, 0},
        {"99999999999999999999999x",          F::kNotDigits, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text.substr(0, 40) + "'");
        const PlainNumber n = ParsePlainNumber(c.text);
        EXPECT_EQ(n.fault, c.fault);
        EXPECT_EQ(n.value, c.value);
    }
}

TEST(CliFrameNumbers, ThoseThatDoNotFitAreUsageErrorsNamingThem)
{
    const std::string clip = ShortClip();
    const std::string dir = fixtures::ScratchDir();
    const std::string out = fixtures::ScratchDir();
    const std::string tif = out + "/f.tif";
    const std::string tooLarge = " is too large for a frame number (at most 4294967295)";
    const struct {
        std::vector<std::string> args;
        std::string message;  // after "stillcutter-cli: ", before " (see ...)"
    } cases[] = {
        {{"frame", clip, "99999999999999999999999", tif}, "'99999999999999999999999'" + tooLarge},
        {{"frame", clip, "4294967296", tif},              "'4294967296'" + tooLarge},
        {{"frame", clip, "18446744073709551616", tif},    "'18446744073709551616'" + tooLarge},
        {{"frame", dir + "/missing.avi", "4294967296", tif}, "'4294967296'" + tooLarge},
        {{"convert", clip, out, "--start", "4294967296"},  "'4294967296' after --start" + tooLarge},
        {{"convert", clip, out, "--start=18446744073709551615"},
         "'18446744073709551615' after --start" + tooLarge},
        {{"convert", clip, out, "--end", "99999999999999999999999"},
         "'99999999999999999999999' after --end" + tooLarge},
        {{"convert", clip, out, "--end=00004294967296"},   "'00004294967296' after --end" + tooLarge},
        {{"convert", clip, out, "--start", "99999999999x"},
         "'99999999999x' after --start is not a frame number (digits 0-9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "stillcutter-cli: " + c.message + " (see 'stillcutter-cli --help')\n");
    }
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(CliFrameNumbers, ThoseThatFitAreTakenAsTheyRead)
{
    const std::string clip = ShortClip();  // frames 0 to 29 at 25 a second
    const auto reference = ReferenceStills(clip, 0, 29);
    ASSERT_EQ(reference.size(), 30u);
    const struct {
        std::vector<std::string> args;  // "{out}": the output folder
        int status;
        std::string message;   // the one line on standard error, "" for none
        uint32_t first, last;  // the stills written, when the status is 0
    } cases[] = {
        {{"frame", clip, "4294967295", "{out}/f.tif"}, 1,
         "4294967295 is not a frame of '" + clip + "': its frames are 0 to 29", 0, 0},
        {{"frame", clip, "00000000000000000000000000000007", "{out}/00,00,00,07.tif"}, 0, "", 7, 7},
        {{"convert", clip, "{out}", "--start", "4294967295"}, 1,
         "the range holds no frame: start 4294967295 lies past end 29 (the last frame is 29)", 0, 0},
        {{"convert", clip, "{out}", "--start", "0000000000000000000000028"}, 0, "", 28, 29},
    };
    for (const auto& c : cases) {
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args;
        for (std::string a : c.args)
            args.push_back(a.rfind("{out}", 0) == 0 ? a.replace(0, 5, out) : a);
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + c.args[3]);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err, "stillcutter-cli: " + c.message + "\n");
            EXPECT_TRUE(fs::is_empty(out));
            continue;
        }
        EXPECT_EQ(r.err, "");
        const auto files = FolderFiles(out);
        ASSERT_EQ(files.size(), c.last - c.first + 1u);
        for (uint32_t i = c.first; i <= c.last; ++i) {
            const std::string name = StillName(i, 25.0);
            ASSERT_EQ(files.count(name), 1u) << name;
            EXPECT_TRUE(files.at(name) == reference.at(name)) << name << " is not frame " << i;
        }
    }
}

}  // namespace
