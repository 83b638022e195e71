// Writing a fetched frame as a still: what the outcome says, the name, and the errno of a
// write that failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/frame_still.h"
#include "stills/write_tiff.h"
#include "support/fixtures.h"
#include "support/failing_writes.h"

namespace {

TEST(WriteFrameStill, TheOutcomeCarriesTheNameAndTheErrnoOfAFailedWrite)
{
    struct Case {
        const char* name;
        const char* folder;   // below a scratch folder
        double fps;
        int failWith;         // 0: writes go through
        StillOutcome outcome;
        int error;
    } const cases[] = {
        {"written", "", 25.0, 0, StillOutcome::Written, 0},
        {"input/output error", "", 25.0, EIO, StillOutcome::WriteFailed, EIO},
        {"disk full", "", 25.0, ENOSPC, StillOutcome::WriteFailed, ENOSPC},
        {"no such folder", "/missing", 25.0, 0, StillOutcome::WriteFailed, ENOENT},
        {"rate below 1", "", 0.5, EIO, StillOutcome::RateRefused, 0},
    };
    constexpr uint32_t kWidth = 4, kHeight = 2;
    const std::vector<uint8_t> rows(size_t{3} * kWidth * kHeight, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fixtures::ScratchDir() + c.folder;
        std::optional<FailingWrites> failing;
        if (c.failWith != 0)
            failing.emplace(c.failWith);
        const FrameStill still = WriteFrameStill(folder.c_str(), nullptr, 25, c.fps, kWidth,
                                                 kHeight, rows.data(), pixels::FrameLayout::Rgb);
        EXPECT_EQ(still.outcome, c.outcome);
        EXPECT_EQ(still.error, c.error);
        if (c.outcome == StillOutcome::RateRefused) {
            EXPECT_TRUE(still.name.empty());
            continue;
        }
        EXPECT_EQ(still.name, folder + "/00,00,01,00.tif");
        EXPECT_EQ(std::filesystem::exists(still.name), c.outcome == StillOutcome::Written);
    }
}

}  // namespace
