#include "media/es/picture_index.h"

#include <algorithm>

namespace media::es {

namespace {

struct PesStamp {
    int64_t es;  // where its payload starts in the stream
    int64_t pts;
    int64_t dts;
};

// A PES header's time stamps go to the first picture that begins in its payload.
void GiveStamps(const std::vector<PesStamp>& stamps, std::vector<IndexedPicture>& pictures)
{
    auto picture = pictures.begin();
    for (size_t i = 0; i < stamps.size() && picture != pictures.end(); ++i) {
        const int64_t next = i + 1 < stamps.size() ? stamps[i + 1].es : INT64_MAX;
        picture = std::lower_bound(picture, pictures.end(), stamps[i].es,
                                   [](const IndexedPicture& p, int64_t es) { return p.es < es; });
        if (picture != pictures.end() && picture->es < next) {
            picture->pts = stamps[i].pts;
            picture->dts = stamps[i].dts;
        }
    }
}

}  // namespace

bool IndexPictures(PayloadWalker& walker, AVCodecID codec, const OpenControl& control, PictureIndex& index,
                   std::string& error)
{
    std::unique_ptr<PictureFinder> finder = PictureFinder::For(codec);
    if (!finder) {
        error = std::string("the pictures of its video (") + avcodec_get_name(codec) + ") cannot be found";
        return false;
    }
    PassReport report(control, walker.Size());
    std::vector<PesStamp> stamps;
    PayloadPiece piece;
    int64_t end = 0;
    std::string readError;
    while (walker.Next(piece, readError)) {
        if (piece.pesStart && piece.pts != kNoTime)
            stamps.push_back({piece.es, piece.pts, piece.dts});
        finder->Feed(piece.es, piece.data, piece.unit);
        end = piece.es + static_cast<int64_t>(piece.data.size());
        if (!report.At(walker.Position())) {
            error = kOpenCancelled;
            return false;
        }
    }
    finder->Finish(end);
    const std::vector<FoundPicture>& found = finder->Pictures();
    if (found.empty()) {
        error = !readError.empty() ? readError : "no picture of its video stream was found";
        return false;
    }
    const auto firstKey = std::find_if(found.begin(), found.end(), [](const FoundPicture& p) { return p.key; });
    if (firstKey == found.end()) {
        error = "its video stream has no picture that decoding can start at";
        return false;
    }
    index.codec = codec;
    index.extradata = finder->Extradata();
    index.leftOut = firstKey - found.begin();
    index.cutShort = walker.EndedInsideUnit() || !readError.empty();
    std::vector<IndexedPicture>& pictures = index.pictures;
    pictures.clear();
    pictures.reserve(static_cast<size_t>(found.end() - firstKey));
    for (auto p = firstKey; p != found.end(); ++p) {
        IndexedPicture& ip = pictures.emplace_back();
        ip.es = p->es;
        ip.end = p + 1 != found.end() ? (p + 1)->es : end;
        ip.unit = p->unit;
        ip.key = p->key;
        ip.gopTimeCode = p->gopTimeCode;
    }
    GiveStamps(stamps, pictures);
    return true;
}

}  // namespace media::es
