#include "media/resolved_picture.h"

#include "media/hdr_resolution.h"

#include "media/picture/codec_traits.h"
#include "media/picture_size_limit.h"

namespace media {

namespace {

std::string Ratio(int64_t num, int64_t den) { return std::to_string(num) + ":" + std::to_string(den); }

// What the turn upright does, for the user.
std::string TurnNote(int turns)
{
    static const char* const kTurns[] = {"", "a quarter turn clockwise", "a half turn",
                                         "a quarter turn counter-clockwise"};
    return std::string("turned upright: ") + kTurns[turns & 3] + " (the stream's display matrix)";
}

// The sample aspect ratio square pixels take: given, else the codec's, else the file's. False,
// with `error` set, when there is none within the range taken.
bool ChooseAspect(const PictureOptions& wanted, const StreamForPictures& stream, int& num, int& den,
                  std::string& from, std::string& error)
{
    num = den = 0;
    const std::string range = Ratio(1, kMaxSampleAspect) + " to " + Ratio(kMaxSampleAspect, 1);
    if (wanted.sarNum > 0 && wanted.sarDen > 0) {
        if (!ValidSampleAspect(wanted.sarNum, wanted.sarDen)) {
            error = "a pixel aspect ratio of " + Ratio(wanted.sarNum, wanted.sarDen) + " is outside " + range;
            return false;
        }
        num = wanted.sarNum, den = wanted.sarDen, from = "as given";
        return true;
    }
    std::string passedOver;  // a ratio stated beyond the range taken
    const auto take = [&](int64_t n, int64_t d, const char* where) {
        if (num > 0 || n <= 0 || d <= 0)
            return;
        if (ValidSampleAspect(n, d))
            num = static_cast<int>(n), den = static_cast<int>(d), from = where;
        else if (passedOver.empty())
            passedOver = Ratio(n, d);
    };
    const PictureDescription& first = stream.firstPicture();
    take(first.sarNum, first.sarDen, "as the codec states");
    take(stream.fileAspect.num, stream.fileAspect.den, "as the file states");
    if (num > 0)
        return true;
    error = passedOver.empty() ? "the stream states no pixel aspect ratio"
                               : "the stream states no pixel aspect ratio within " + range + " (it states " +
                                     passedOver + ")";
    return false;
}

}  // namespace

bool ResolvePicture(const PictureOptions& wanted, const StreamForPictures& stream, ResolvedPicture& out,
                    std::string& error)
{
    if (wanted.depth != 8 && wanted.depth != 16) {
        error = "a still has 8 or 16 bits a sample, not " + std::to_string(wanted.depth);
        return false;
    }
    std::vector<std::string> notes;
    uint32_t width = stream.width;
    if (wanted.squarePixels) {
        int num = 0, den = 0;
        std::string from;
        if (!ChooseAspect(wanted, stream, num, den, from, error))
            return false;
        width = SquarePixelWidth(width, num, den);
        notes.push_back("square pixels: " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                        " at " + Ratio(num, den) + " (" + from + ") becomes " + std::to_string(width) + "x" +
                        std::to_string(stream.height));
    }
    if (wanted.deinterlace != Deinterlace::Off) {
        const std::string order = wanted.fieldOrder == FieldOrder::Top      ? "top field first"
                                  : wanted.fieldOrder == FieldOrder::Bottom ? "bottom field first"
                                  : picture::CodecFlagsInterlacing(stream.codec)
                                      ? "field order of each picture"
                                      : "top field first (the stream says none)";
        notes.push_back(std::string(wanted.deinterlace == Deinterlace::All ? "deinterlacing every frame, "
                                                                            : "deinterlacing, ") + order);
    }
    // A PQ or HLG stream's HDR kept: 16 bits, whatever the depth asked for (the coded values
    // converted by the matrix alone, as any 16-bit still of the stream), described in the still.
    const std::optional<KeptHdr> keptHdr =
        wanted.hdr == HdrMode::Keep ? KeptHdrOf(wanted, stream.colour) : std::nullopt;
    const pixels::FrameLayout layout =
        wanted.depth == 16 || keptHdr ? pixels::FrameLayout::Rgb48 : pixels::FrameLayout::Rgb;
    if (keptHdr)
        notes.push_back(KeptHdrNote(*keptHdr));
    if (layout == pixels::FrameLayout::Rgb48 && stream.firstPicture().pictures > 0 && !stream.firstPictureDeep()) {
        notes.push_back("16 bits: the source's pixels (" + stream.firstPicture().pixelFormat +
                        ") are 8-bit levels, scaled to 16 bits (x 257)");
    }
    HdrResolution hdr;
    if (!ResolveHdr(wanted.hdr, stream.colour, stream.hdr, hdr, error))
        return false;
    notes.insert(notes.end(), hdr.notes.begin(), hdr.notes.end());
    const int turns = wanted.keepOrientation ? 0 : stream.turns & 3;
    if (turns != 0)
        notes.push_back(TurnNote(turns));
    const uint32_t stillWidth = turns % 2 ? stream.height : width;
    const uint32_t stillHeight = turns % 2 ? width : stream.height;
    // Checked before anything of that size is allocated.
    if (!PictureFits(stillWidth, stillHeight, 3u * pixels::SampleBits(layout) / 8u)) {
        error = TooLargeText(stillWidth, stillHeight);
        return false;
    }
    out.options = wanted;
    out.turns = turns;
    out.hdrToSdr = hdr.toSdr;
    out.hdrPeak = hdr.peak;
    out.stillWidth = stillWidth;
    out.stillHeight = stillHeight;
    out.layout = layout;
    out.keptHdr = keptHdr;
    out.notes = std::move(notes);
    return true;
}

}  // namespace media
