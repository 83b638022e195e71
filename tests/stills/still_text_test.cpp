// The text a still carries (its description and the program that wrote it), as exiftool,
// ImageMagick, libtiff and pngcheck read it from each format; the uncompressed TIFF's header,
// the fixed one without text and a longer one with it; JPEG's EXIF block at its size limit.
#include "stills/exif_text.h"
#include "stills/still_encoder.h"
#include "stills/tiff_text_header.h"
#include "stills/write_tiff.h"

#include "still_pictures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using stills::EncodeStill;
using stills::StillFormatId;
using stills::StillSettings;
using stills::StillText;
using stilltest::Content;
using stilltest::ImageOf;
using stilltest::MakePicture;

namespace {

const StillText kText = {"Frame 00,00,01,02 of vidéo.avi", "Stillcutter 1.2"};

StillSettings Format(StillFormatId id)
{
    StillSettings s;
    s.format = id;
    return s;
}

// What `command` prints (its errors too); it must succeed.
std::string Output(const std::string& command)
{
    std::string output;
    EXPECT_EQ(fixtures::Run(command, &output), 0) << command << "\n" << output;
    return output;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Encoded(const std::string& name, StillFormatId id, int bits, const StillText* text,
                    const std::vector<uint8_t>& rows, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(EncodeStill(ImageOf(rows, w, h, bits), Format(id), text, file, error)) << error;
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(stilltest::WriteBytes(path, file));
    return path;
}

struct TextCase {
    const char* name;
    StillFormatId format;
    int bitsPerSample;
    const char* extension;
    // exiftool's name for the description: PNG's "Description" keyword is its own tag.
    const char* exiftoolTag;
    // Lines of `identify -verbose` that show the text; none for PNG, whose iTXt chunks (this
    // text's "é") ImageMagick 6 does not read; EXIF's non-ASCII bytes it shows as dots.
    std::vector<std::string> identifyLines;
};

const TextCase kTextCases[] = {
    {"Tiff", StillFormatId::Tiff, 8, "tif", "ImageDescription",
     {"comment: Frame 00,00,01,02 of vidéo.avi", "tiff:software: Stillcutter 1.2"}},
    {"TiffDeflate16", StillFormatId::TiffDeflate, 16, "tif", "ImageDescription",
     {"comment: Frame 00,00,01,02 of vidéo.avi", "tiff:software: Stillcutter 1.2"}},
    {"Png", StillFormatId::Png, 8, "png", "Description", {}},
    {"Jpeg", StillFormatId::Jpeg, 8, "jpg", "ImageDescription",
     {"exif:ImageDescription: Frame 00,00,01,02 of vid", "exif:Software: Stillcutter 1.2"}},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class StillTextReadBack : public ::testing::TestWithParam<TextCase> {};

INSTANTIATE_TEST_SUITE_P(Formats, StillTextReadBack, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// exiftool finds the description, "é" and all, and the software in every format; ImageMagick
// and libtiff or pngcheck see them where they read them; the pixels are the picture's.
TEST_P(StillTextReadBack, ReadersFindTheDescriptionAndSoftware)
{
    const TextCase& c = GetParam();
    const Content content = c.format == StillFormatId::Jpeg ? Content::Scene : Content::Bands;
    const std::vector<uint8_t> rows = MakePicture(content, 33, 17, c.bitsPerSample);
    const std::string path = Encoded(std::string("text.") + c.extension, c.format, c.bitsPerSample, &kText, rows, 33, 17);

    EXPECT_EQ(Output(std::string("exiftool -s -s -s -") + c.exiftoolTag + " -Software '" + path + "'"),
              kText.description + "\n" + kText.software + "\n");
    const std::string identify = Output("identify -verbose '" + path + "'");
    for (const std::string& line : c.identifyLines)
        EXPECT_TRUE(Has(identify, line)) << line << "\n" << identify;
    if (c.format == StillFormatId::Png) {
        const std::string text = Output("pngcheck -t '" + path + "'");
        // The description's "é" in UTF-8 (pngcheck counts a byte more than the text has), the
        // software's plain text as it is.
        EXPECT_TRUE(Has(text, "Description:\n    (no translated keyword, ")) << text;
        EXPECT_TRUE(Has(text, "bytes of UTF-8 text)")) << text;
        EXPECT_TRUE(Has(text, "Software:\n    Stillcutter 1.2\n")) << text;
    } else if (c.format == StillFormatId::Jpeg) {
        EXPECT_EQ(Output("djpeg -outfile /dev/null '" + path + "'"), "");
    } else {
        const std::string info = Output("tiffinfo -D '" + path + "'");
        EXPECT_TRUE(Has(info, "ImageDescription: " + kText.description)) << info;
        EXPECT_TRUE(Has(info, "Software: " + kText.software)) << info;
        EXPECT_FALSE(Has(info, "Warning")) << info;
    }
    if (c.format != StillFormatId::Jpeg) {
        std::string log;
        EXPECT_TRUE(stilltest::ReadPixels(path, c.bitsPerSample, log) == std::string(rows.begin(), rows.end()))
            << log;
    }
}

// A TIFF names its writer whatever the text: "Stillcutter" when the text has no software. PNG
// and JPEG carry only what the text has.
TEST_P(StillTextReadBack, SoftwareWithoutTextIsStillcutterInTiffOnly)
{
    const TextCase& c = GetParam();
    const std::vector<uint8_t> rows = MakePicture(Content::Scene, 5, 3, 8);
    const StillText descriptionOnly = {"only this", ""};
    const std::string path = Encoded(std::string("d.") + c.extension, c.format, 8, &descriptionOnly, rows, 5, 3);
    const bool tiff = c.format == StillFormatId::Tiff || c.format == StillFormatId::TiffDeflate;
    EXPECT_EQ(Output(std::string("exiftool -s -s -s -") + c.exiftoolTag + " -Software '" + path + "'"),
              tiff ? "only this\nStillcutter\n" : "only this\n");
}

// PNG: printable ASCII goes in a tEXt chunk, which ImageMagick 6 reads as well as exiftool;
// any other text in an iTXt chunk, the one kind that says it is UTF-8. Each member by itself.
TEST(PngText, PlainTextInTextChunksOtherTextInInternationalOnes)
{
    const std::vector<uint8_t> rows = MakePicture(Content::Bands, 7, 5, 8);
    const struct {
        StillText text;
        const char* descriptionChunk;
        const char* softwareChunk;
    } cases[] = {
        {{"Source: clip.avi\nFrame: 3", "Stillcutter 1.2"}, "tEXt", "tEXt"},
        {{"Source: vid\xc3\xa9o.avi", "Stillcutter 1.2"}, "iTXt", "tEXt"},
        {{"Source: clip.avi", "Stillcutter \xc3\xa9"}, "tEXt", "iTXt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.description);
        const std::string path = Encoded("t.png", StillFormatId::Png, 8, &c.text, rows, 7, 5);
        std::string shown = c.text.description;  // exiftool shows a line feed as '.'
        std::replace(shown.begin(), shown.end(), '\n', '.');
        EXPECT_EQ(Output("exiftool -s -s -s -Description -Software '" + path + "'"),
                  shown + "\n" + c.text.software + "\n");
        const std::string chunks = Output("pngcheck -v '" + path + "'");
        const std::string identify = Output("identify -verbose '" + path + "'");
        for (const auto& [keyword, value, chunk] : {std::tuple{"Description", c.text.description, c.descriptionChunk},
                                                    std::tuple{"Software", c.text.software, c.softwareChunk}}) {
            SCOPED_TRACE(keyword);
            const size_t line = chunks.find(std::string("keyword: ") + keyword);
            ASSERT_NE(line, std::string::npos) << chunks;
            EXPECT_EQ(chunks.substr(chunks.rfind("chunk ", line) + 6, 4), chunk) << chunks;
            EXPECT_EQ(Has(identify, std::string(keyword) + ": " + value), std::string(chunk) == "tEXt") << identify;
        }
    }
}

// Without text, the uncompressed TIFF in memory is WriteTiffRgb's file byte for byte, its
// header the fixed 256 bytes, at 8 and 16 bits.
TEST(UncompressedTiffText, WithoutTextTheFileIsTheFixedLayout)
{
    for (int bits : {8, 16}) {
        for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{33u, 17u}, std::pair{320u, 240u}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(w) + "x" + std::to_string(h));
            const std::vector<uint8_t> rows = MakePicture(Content::Bands, w, h, bits);
            const std::string written = fixtures::ScratchDir() + "/w.tif";
            ASSERT_TRUE(bits == 8 ? WriteTiffRgb(written.c_str(), w, h, rows.data())
                                  : WriteTiffRgb48(written.c_str(), w, h, rows.data()));
            const std::string file = fixtures::ReadFile(written);
            ASSERT_EQ(file.size(), TiffFileSize(w, h, bits));

            const std::vector<uint8_t> header = stills::UncompressedTiffHeader(w, h, bits, {});
            EXPECT_TRUE(std::string(header.begin(), header.end()) == file.substr(0, 256));
            const StillText empty;
            for (const StillText* text : {static_cast<const StillText*>(nullptr), &empty}) {
                std::vector<uint8_t> encoded;
                std::string error;
                ASSERT_TRUE(EncodeStill(ImageOf(rows, w, h, bits), Format(StillFormatId::Tiff), text, encoded, error));
                EXPECT_TRUE(std::string(encoded.begin(), encoded.end()) == file);
            }
        }
    }
}

// With text, the header grows to a multiple of 256 bytes and the rows follow it as they are:
// ImageMagick reads the same pixels as from the plain file.
TEST(UncompressedTiffText, WithTextTheRowsFollowALongerHeader)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::vector<uint8_t> rows = MakePicture(Content::Bands, 21, 97, bits);
        const std::string plain = Encoded("plain.tif", StillFormatId::Tiff, bits, nullptr, rows, 21, 97);
        const StillText longText = {std::string(200, 'd') + " é", "Stillcutter 1.2"};
        const std::string text = Encoded("text.tif", StillFormatId::Tiff, bits, &longText, rows, 21, 97);

        const std::vector<uint8_t> header = stills::UncompressedTiffHeader(21, 97, bits, longText);
        EXPECT_EQ(header.size(), 512u);
        const std::string plainFile = fixtures::ReadFile(plain);
        const std::string textFile = fixtures::ReadFile(text);
        EXPECT_TRUE(textFile == std::string(header.begin(), header.end()) + plainFile.substr(256));

        const std::string info = Output("tiffinfo -D '" + text + "'");
        EXPECT_TRUE(Has(info, "ImageDescription: " + longText.description)) << info;
        EXPECT_FALSE(Has(info, "Warning")) << info;
        std::string log;
        const std::string pixels = stilltest::ReadPixels(text, bits, log);
        EXPECT_EQ(pixels.size(), rows.size()) << log;
        EXPECT_TRUE(pixels == stilltest::ReadPixels(plain, bits, log)) << log;
    }
}

// An EXIF block holds 65,533 bytes: a longer description is cut before the character that
// does not fit, and the JPEG stays whole.
TEST(JpegText, ALongDescriptionIsCutAtACharacter)
{
    std::string description;
    for (int i = 0; i < 35000; ++i)
        description += "é";
    const StillText text = {description, "Stillcutter"};
    const std::vector<uint8_t> segment = stills::ExifSegment(text);
    ASSERT_GE(segment.size(), 4u);
    EXPECT_LE(segment.size(), 2u + 0xFFFFu);
    EXPECT_EQ(segment.size() - 2, size_t{segment[2]} << 8 | segment[3]);

    const std::vector<uint8_t> rows = MakePicture(Content::Scene, 16, 16, 8);
    const std::string path = Encoded("long.jpg", StillFormatId::Jpeg, 8, &text, rows, 16, 16);
    EXPECT_EQ(Output("djpeg -outfile /dev/null '" + path + "'"), "");
    const std::string read = Output("exiftool -s -s -s -ImageDescription -Software '" + path + "'");
    const size_t end = read.find('\n');
    ASSERT_NE(end, std::string::npos) << read;
    EXPECT_GT(end, 65000u);
    EXPECT_EQ(end % 2, 0u);
    EXPECT_EQ(read.substr(0, end), description.substr(0, end));
    EXPECT_EQ(read.substr(end), "\nStillcutter\n");
}

}  // namespace
