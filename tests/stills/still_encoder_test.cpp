// The still encoders (PNG, JPEG, the Deflate TIFF, the uncompressed TIFF in memory) through
// EncodeStill: every format at each depth it takes and a few sizes, each file checked by an
// independent reader (pngcheck, djpeg, libtiff's tiffinfo) and its pixels read back by
// ImageMagick; the refusals; the Deflate TIFF's threads; PNG's filters.
#include "stills/png_still.h"
#include "stills/still_encoder.h"
#include "stills/tiff_deflate_still.h"

#include "still_pictures.h"
#include "support/fixtures.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using stills::ChromaSampling;
using stills::EncodeStill;
using stills::StillFormatId;
using stills::StillImage;
using stills::StillSettings;
using stilltest::Content;
using stilltest::ImageOf;
using stilltest::MakePicture;

namespace {

struct Size {
    uint32_t width;
    uint32_t height;
};

// One pixel; an odd width; a height of three 32-row strips and a bit; a common size.
constexpr Size kSizes[] = {{1, 1}, {33, 17}, {21, 97}, {320, 240}};

struct Case {
    const char* name;
    StillSettings settings;
    int bitsPerSample;
    const char* extension;
    // The independent check of the file's structure; its output must be empty of complaints.
    const char* checker;
};

StillSettings Settings(StillFormatId format, ChromaSampling chroma = ChromaSampling::Full444, int quality = 92)
{
    StillSettings s;
    s.format = format;
    s.chroma = chroma;
    s.quality = quality;
    return s;
}

const Case kCases[] = {
    {"Tiff8", Settings(StillFormatId::Tiff), 8, "tif", "tiffinfo -D"},
    {"Tiff16", Settings(StillFormatId::Tiff), 16, "tif", "tiffinfo -D"},
    {"TiffDeflate8", Settings(StillFormatId::TiffDeflate), 8, "tif", "tiffinfo -D"},
    {"TiffDeflate16", Settings(StillFormatId::TiffDeflate), 16, "tif", "tiffinfo -D"},
    {"Png8", Settings(StillFormatId::Png), 8, "png", "pngcheck -q"},
    {"Png16", Settings(StillFormatId::Png), 16, "png", "pngcheck -q"},
    {"Jpeg444", Settings(StillFormatId::Jpeg), 8, "jpg", "djpeg -outfile /dev/null"},
    {"Jpeg420", Settings(StillFormatId::Jpeg, ChromaSampling::Half420), 8, "jpg", "djpeg -outfile /dev/null"},
};

const Case& CaseNamed(std::string_view name)
{
    for (const Case& c : kCases)
        if (c.name == name)
            return c;
    ADD_FAILURE() << "no case " << name;
    return kCases[0];
}

bool Lossless(const Case& c) { return c.settings.format != StillFormatId::Jpeg; }

// The file `bytes` as `name` in a fresh folder, passed by the case's checker.
std::string WriteChecked(const Case& c, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = fixtures::ScratchDir() + "/" + name + "." + c.extension;
    EXPECT_TRUE(stilltest::WriteBytes(path, bytes));
    std::string log;
    EXPECT_EQ(fixtures::Run(std::string(c.checker) + " '" + path + "'", &log), 0) << c.checker << ": " << log;
    if (std::string(c.checker).starts_with("tiffinfo")) {
        EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
        EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "") << c.checker;
    }
    return path;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StillEncoder : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Formats, StillEncoder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lossless formats give back every sample, 8 and 16 bits; JPEG, at the quality and chroma
// asked for (as ImageMagick estimates them), keeps the colour close at quality 92 with chroma
// whole (above 40 dB; 41.3 to 43 measured) and sane with it halved.
TEST_P(StillEncoder, IndependentReadersGetThePicture)
{
    const Case& c = GetParam();
    const Content content = Lossless(c) ? Content::Bands : Content::Scene;
    for (const Size size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::vector<uint8_t> rows = MakePicture(content, size.width, size.height, c.bitsPerSample);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodeStill(ImageOf(rows, size.width, size.height, c.bitsPerSample), c.settings, nullptr, file,
                                error))
            << error;
        const std::string path = WriteChecked(c, "still", file);

        std::string log;
        const std::string pixels = stilltest::ReadPixels(path, c.bitsPerSample, log);
        ASSERT_EQ(pixels.size(), rows.size()) << log;
        if (Lossless(c)) {
            EXPECT_TRUE(pixels == std::string(rows.begin(), rows.end())) << "the pixels differ";
        } else {
            std::string sampling;
            EXPECT_EQ(fixtures::Run("identify -format '%[jpeg:sampling-factor] %Q' '" + path + "'", &sampling), 0);
            EXPECT_EQ(sampling, c.settings.chroma == ChromaSampling::Full444 ? "1x1,1x1,1x1 92" : "2x2,1x1,1x1 92");
            const double psnr = stilltest::Psnr(rows, pixels);
            // 4:2:0 loses most at the box's coloured edges, which fill much of the small pictures:
            // 27 dB at 21x97, 38 at 320x240; red and blue swapped give about 12.
            EXPECT_GT(psnr, c.settings.chroma == ChromaSampling::Full444 ? 40.0 : 25.0);
        }
    }
}

// A higher quality keeps more of the picture, and takes more bytes.
TEST(JpegStill, QualityOneHundredKeepsMoreThanFifty)
{
    const Case& c = CaseNamed("Jpeg444");
    const std::vector<uint8_t> rows = MakePicture(Content::Scene, 320, 240, 8);
    double psnr[2] = {};
    size_t bytes[2] = {};
    int i = 0;
    for (int quality : {50, 100}) {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodeStill(ImageOf(rows, 320, 240, 8), Settings(StillFormatId::Jpeg, ChromaSampling::Full444,
                                                                     quality),
                                nullptr, file, error))
            << error;
        const std::string path = WriteChecked(c, "q" + std::to_string(quality), file);
        std::string log;
        psnr[i] = stilltest::Psnr(rows, stilltest::ReadPixels(path, 8, log));
        bytes[i++] = file.size();
    }
    EXPECT_GT(psnr[1], psnr[0] + 6) << psnr[0] << " dB at 50, " << psnr[1] << " dB at 100";
    EXPECT_GT(psnr[0], 25);
    EXPECT_GT(bytes[1], bytes[0]);
}

// What a format cannot hold is refused with a reason, and nothing is made.
TEST(EncodeStill, RefusesWhatTheFormatCannotHold)
{
    const std::vector<uint8_t> pixels(6 * 4, 0);
    struct Refusal {
        const char* name;
        StillSettings settings;
        StillImage image;
        const char* reason;  // a part of the error
    };
    const uint8_t* p = pixels.data();
    const Refusal refusals[] = {
        {"16-bit JPEG", Settings(StillFormatId::Jpeg), {2, 2, p, 16}, "JPEG holds 8 bits a sample"},
        {"JPEG 65536 wide", Settings(StillFormatId::Jpeg), {65536, 1, p, 8}, "65535"},
        {"JPEG quality 0", Settings(StillFormatId::Jpeg, ChromaSampling::Full444, 0), {2, 2, p, 8}, "quality"},
        {"JPEG quality 101", Settings(StillFormatId::Jpeg, ChromaSampling::Full444, 101), {2, 2, p, 8}, "quality"},
        {"PNG 2^31 wide", Settings(StillFormatId::Png), {0x80000000u, 1, p, 8}, "2147483647"},
        {"PNG 2^31 high", Settings(StillFormatId::Png), {1, 0x80000000u, p, 8}, "2147483647"},
        {"PNG of no pixels", Settings(StillFormatId::Png), {0, 3, p, 8}, "0 x 3"},
        {"TIFF 65536 wide", Settings(StillFormatId::Tiff), {65536, 1, p, 8}, "65535"},
        {"TIFF of 4 GiB", Settings(StillFormatId::Tiff), {65535, 65535, p, 8}, "4 GiB"},
        {"Deflate TIFF of no pixels", Settings(StillFormatId::TiffDeflate), {3, 0, p, 16}, "3 x 0"},
        {"no rows", Settings(StillFormatId::Png), {2, 2, nullptr, 8}, "no pixels"},
        {"12 bits", Settings(StillFormatId::TiffDeflate), {2, 2, p, 12}, "8 or 16 bits"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(EncodeStill(r.image, r.settings, nullptr, out, error));
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

// The strips are the same whichever thread compresses them: the file is byte for byte the
// one thread's, for more threads than strips too.
TEST(TiffDeflateStill, ThreadsMakeTheSameFile)
{
    for (const Size size : {Size{21, 97}, Size{320, 240}}) {
        const std::vector<uint8_t> rows = MakePicture(Content::Bands, size.width, size.height, 16);
        const StillImage image = ImageOf(rows, size.width, size.height, 16);
        std::vector<uint8_t> one;
        std::string error;
        ASSERT_TRUE(stills::EncodeTiffDeflate(image, nullptr, one, error, 1)) << error;
        for (int threads : {2, 3, 8, 64}) {
            std::vector<uint8_t> file;
            ASSERT_TRUE(stills::EncodeTiffDeflate(image, nullptr, file, error, threads)) << error;
            EXPECT_TRUE(file == one) << threads << " threads, " << size.width << "x" << size.height;
        }
        std::vector<uint8_t> throughTheSeam;
        ASSERT_TRUE(EncodeStill(image, Settings(StillFormatId::TiffDeflate), nullptr, throughTheSeam, error, 4));
        EXPECT_TRUE(throughTheSeam == one);
    }
}

// The chunks of a PNG after its signature: type and data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PngChunks(const std::vector<uint8_t>& png)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        const auto data = png.begin() + static_cast<long>(at) + 8;
        chunks.emplace_back(std::string(data - 4, data), std::vector<uint8_t>(data, data + static_cast<long>(length)));
        at += 12 + length;
    }
    return chunks;
}

// The filter types of a PNG's rows, from its image data.
std::multiset<int> RowFilters(const std::vector<uint8_t>& png, size_t rowBytes, uint32_t height)
{
    std::vector<uint8_t> stream;
    for (const auto& [type, data] : PngChunks(png))
        if (type == "IDAT")
            stream.insert(stream.end(), data.begin(), data.end());
    std::vector<uint8_t> rows((rowBytes + 1) * height);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    const auto result = libdeflate_zlib_decompress(d, stream.data(), stream.size(), rows.data(), rows.size(), nullptr);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
    std::multiset<int> filters;
    for (uint32_t y = 0; y < height; ++y)
        filters.insert(rows[y * (rowBytes + 1)]);
    return filters;
}

// The banded picture of the table above has PNG choose each filter it may: None, Sub, Up and
// Paeth for 8 bits, None and Sub for 16, so the readers above have checked each of them.
TEST(PngStill, TheTablePictureTakesEveryFilter)
{
    for (int bits : {8, 16}) {
        const std::vector<uint8_t> rows = MakePicture(Content::Bands, 320, 240, bits);
        const StillImage image = ImageOf(rows, 320, 240, bits);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(stills::EncodePng(image, nullptr, png, error)) << error;
        const std::multiset<int> filters = RowFilters(png, image.RowBytes(), 240);
        const std::set<int> expected = bits == 8 ? std::set<int>{0, 1, 2, 4} : std::set<int>{0, 1};
        EXPECT_EQ(std::set<int>(filters.begin(), filters.end()), expected) << bits << " bits";
    }
}

// Image data of more than one IDAT chunk's worth is split over several, which readers join.
TEST(PngStill, LargeImageDataSpansSeveralChunks)
{
    const std::vector<uint8_t> rows = MakePicture(Content::Bands, 640, 480, 16);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(stills::EncodePng(ImageOf(rows, 640, 480, 16), nullptr, png, error)) << error;
    size_t idats = 0;
    for (const auto& chunk : PngChunks(png))
        idats += chunk.first == "IDAT" ? 1 : 0;
    EXPECT_GT(idats, 1u);
    const std::string path = WriteChecked(CaseNamed("Png16"), "large", png);
    std::string log;
    EXPECT_TRUE(stilltest::ReadPixels(path, 16, log) == std::string(rows.begin(), rows.end())) << log;
}

}  // namespace
