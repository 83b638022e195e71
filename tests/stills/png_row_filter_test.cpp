// PNG's row filters: the vector version (SSE2 on x86-64) gives the plain version's filter
// type and bytes for every row, whatever its length and content.
#include "stills/png_row_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(PngRowFilter, TheVectorVersionIsThePlainOne)
{
    std::mt19937 random(7);
    for (int bytesPerPixel : {3, 6}) {
        for (size_t pixels = 1; pixels <= 40; ++pixels) {
            const size_t size = pixels * static_cast<size_t>(bytesPerPixel);
            // Bytes from a few values make ties between the filters and between Paeth's
            // distances; bytes from all 256 the usual case.
            for (const int values : {2, 3, 256}) {
                std::uniform_int_distribution<int> byte(0, values - 1);
                const auto pick = [&] { return static_cast<uint8_t>(values == 3 ? byte(random) * 127 : byte(random)); };
                for (int trial = 0; trial < 20; ++trial) {
                    std::vector<uint8_t> row(size), above(size);
                    for (size_t i = 0; i < size; ++i) {
                        row[i] = pick();
                        above[i] = pick();
                    }
                    std::vector<uint8_t> plain(size + 1), vector(size + 1), scratch(3 * size);
                    stills::FilterPngRow(row.data(), above.data(), size, bytesPerPixel, plain.data(), scratch.data(),
                                         true);
                    stills::FilterPngRow(row.data(), above.data(), size, bytesPerPixel, vector.data(),
                                         scratch.data());
                    ASSERT_EQ(vector, plain) << bytesPerPixel << " bytes a pixel, " << pixels << " pixels";
                }
            }
        }
    }
}

}  // namespace
