// Quarter turns of a picture: where each pixel goes, padded rows, pixels of any size, and a
// picture stored bottom row first.
#include "pixels/rotate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pixels::RotateClockwise;

// A picture given as rows of one-letter pixels, each pixel `bytes` bytes (the letter, then
// its position in the row), rows padded by `pad` bytes.
struct Picture {
    uint32_t width = 0, height = 0, bytes = 1;
    size_t stride = 0;
    std::vector<uint8_t> data;
};

Picture Make(const std::vector<std::string>& rows, uint32_t bytes, size_t pad)
{
    Picture p;
    p.height = static_cast<uint32_t>(rows.size());
    p.width = static_cast<uint32_t>(rows[0].size());
    p.bytes = bytes;
    p.stride = p.width * bytes + pad;
    p.data.assign(p.stride * p.height, 0xEE);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (uint32_t b = 0; b < bytes; ++b)
                p.data[y * p.stride + x * bytes + b] = static_cast<uint8_t>(rows[y][x] + b);
    return p;
}

// The letters of a picture's pixels, row by row; "!" where a pixel's bytes are not whole.
std::vector<std::string> Letters(const Picture& p)
{
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < p.height; ++y) {
        std::string row;
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.data[y * p.stride + x * p.bytes];
            bool whole = true;
            for (uint32_t b = 1; b < p.bytes; ++b)
                whole = whole && px[b] == static_cast<uint8_t>(px[0] + b);
            row += whole ? static_cast<char>(px[0]) : '!';
        }
        rows.push_back(row);
    }
    return rows;
}

Picture Turn(const Picture& src, int turns, size_t pad)
{
    Picture dst;
    const bool odd = (((turns % 4) + 4) % 4) % 2 == 1;
    dst.width = odd ? src.height : src.width;
    dst.height = odd ? src.width : src.height;
    dst.bytes = src.bytes;
    dst.stride = dst.width * dst.bytes + pad;
    dst.data.assign(dst.stride * dst.height, 0xEE);
    RotateClockwise(src.data.data(), src.width, src.height, static_cast<ptrdiff_t>(src.stride), src.bytes, turns,
                    dst.data.data(), static_cast<ptrdiff_t>(dst.stride));
    return dst;
}

TEST(RotateClockwise, QuarterTurnsOfAPicture)
{
    const std::vector<std::string> picture = {"abc", "def"};
    const struct {
        int turns;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"abc", "def"}},
        {1, {"da", "eb", "fc"}},  // a phone's 90 degrees: the left column on top
        {2, {"fed", "cba"}},
        {3, {"cf", "be", "ad"}},
        {4, {"abc", "def"}},
        {-1, {"cf", "be", "ad"}},
    };
    for (uint32_t bytes : {1u, 3u, 6u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("turns " + std::to_string(c.turns) + ", " + std::to_string(bytes) + " bytes a pixel");
            const Picture turned = Turn(Make(picture, bytes, 5), c.turns, 3);
            EXPECT_EQ(Letters(turned), c.expected);
            // The padding of the rows is left alone.
            for (uint32_t y = 0; y < turned.height; ++y)
                for (size_t i = turned.width * bytes; i < turned.stride; ++i)
                    EXPECT_EQ(turned.data[y * turned.stride + i], 0xEE);
        }
    }
}

// A picture stored bottom row first (a DIB) is read and written through its top row and a
// negative step: the same turns on the screen.
TEST(RotateClockwise, PicturesStoredBottomRowFirst)
{
    const std::vector<std::string> picture = {"abcd", "efgh", "ijkl"};
    const std::vector<std::string> bottomUp(picture.rbegin(), picture.rend());
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const std::vector<std::string> onScreen = Letters(Turn(Make(picture, 3, 1), turns, 0));
        const Picture src = Make(bottomUp, 3, 1);
        Picture dst;
        dst.width = turns % 2 ? src.height : src.width;
        dst.height = turns % 2 ? src.width : src.height;
        dst.bytes = 3;
        dst.stride = dst.width * 3 + 2;
        dst.data.assign(dst.stride * dst.height, 0xEE);
        const auto srcStep = static_cast<ptrdiff_t>(src.stride), dstStep = static_cast<ptrdiff_t>(dst.stride);
        RotateClockwise(src.data.data() + (src.height - 1) * src.stride, src.width, src.height, -srcStep, 3, turns,
                        dst.data.data() + (dst.height - 1) * dst.stride, -dstStep);
        const std::vector<std::string> stored = Letters(dst);
        EXPECT_EQ(std::vector<std::string>(stored.rbegin(), stored.rend()), onScreen);
    }
}

}  // namespace
