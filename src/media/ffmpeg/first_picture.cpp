#include "media/ffmpeg/first_picture.h"

#include "media/ffmpeg/colour_fields.h"
#include "media/ffmpeg/hdr_side_data.h"

namespace media {

namespace {

// Packets sent before the decoder is told the packets end: a stream opens with its first
// picture, which comes out after the decoder's reordering delay (a few pictures).
constexpr int kFirstPicturePackets = 64;

// Whether `field` says nothing: its unspecified value (2 for primaries, transfer and matrix; 0
// for range and chroma location).
bool Unstated(int field, int unspecified) { return field == unspecified; }

}  // namespace

bool FirstPictureMayTell(const VideoFacts& facts, AVCodecID codec)
{
    const ColourFacts& c = facts.colour;
    if (Unstated(c.primaries, AVCOL_PRI_UNSPECIFIED) || Unstated(c.transfer, AVCOL_TRC_UNSPECIFIED) ||
        Unstated(c.matrix, AVCOL_SPC_UNSPECIFIED) || Unstated(c.range, AVCOL_RANGE_UNSPECIFIED))
        return true;
    const bool carriesHdr = codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_AV1;
    return carriesHdr && (!facts.hdr.mastering || !facts.hdr.contentLight);
}

void TakeFirstPictureFacts(const AVFrame& picture, VideoFacts& facts)
{
    const auto fill = [](int& field, int unspecified, int stated) {
        if (Unstated(field, unspecified))
            field = stated;
    };
    ColourFacts& c = facts.colour;
    fill(c.primaries, AVCOL_PRI_UNSPECIFIED, FieldNumber(picture.color_primaries));
    fill(c.transfer, AVCOL_TRC_UNSPECIFIED, FieldNumber(picture.color_trc));
    fill(c.matrix, AVCOL_SPC_UNSPECIFIED, FieldNumber(picture.colorspace));
    fill(c.range, AVCOL_RANGE_UNSPECIFIED, FieldNumber(picture.color_range));
    fill(c.chromaLocation, AVCHROMA_LOC_UNSPECIFIED, FieldNumber(picture.chroma_location));
    HdrFacts stated = HdrFactsOf(picture);
    if (!facts.hdr.mastering)
        facts.hdr.mastering = stated.mastering;
    if (!facts.hdr.contentLight)
        facts.hdr.contentLight = stated.contentLight;
}

bool TakeFirstPictureFacts(const AVCodecParameters& par, const ReadTaggedPacket& read, VideoFacts& facts)
{
    std::string ignored;
    auto decoder = ProbeDecoder::Open(par, ignored);
    PacketPtr packet(av_packet_alloc());
    if (!decoder || !packet)
        return false;
    int64_t tag = 0;
    for (int sent = 0; !decoder->FirstPicture() && sent < kFirstPicturePackets && read(packet.get(), tag); ++sent)
        decoder->Decode(packet.get(), tag);
    if (!decoder->FirstPicture())
        decoder->Finish();
    const AVFrame* picture = decoder->FirstPicture();
    if (!picture)
        return false;
    TakeFirstPictureFacts(*picture, facts);
    return true;
}

bool TakeFirstPictureFacts(PacketSource& source, VideoFacts& facts)
{
    return TakeFirstPictureFacts(
        source.Parameters(),
        [&source](AVPacket* packet, int64_t& chunk) {
            std::string readError;
            return source.Read(packet, chunk, readError);
        },
        facts);
}

}  // namespace media
