// Frames coded as two field pictures, as interlaced cameras and broadcast encoders write them
// (MPEG-2's picture_structure, H.264's field_pic_flag): the pass over a stream finds one picture
// for each pair of fields, so that the table of pictures counts frames as a decoder puts them
// out. No encoder a test can run writes H.264 field pictures, and mpeg2enc's per-field mode
// crashes, so the streams are written here: the headers the pass reads, with filler for the
// slice data it never looks at.
#include "media/es/picture_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using media::es::PictureFinder;

// Bits written most significant first, as H.264 and MPEG-2 headers are.
class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }
    void Bit(uint32_t bit)
    {
        m_acc = static_cast<uint8_t>(m_acc << 1 | bit);
        if (++m_used == 8) {
            m_bytes.push_back(m_acc);
            m_used = 0;
            m_acc = 0;
        }
    }
    void Ue(uint32_t value)
    {
        const uint32_t v = value + 1;
        int length = 0;
        while ((v >> length) > 1)
            ++length;
        Bits(0, length);
        Bits(v, length + 1);
    }
    // rbsp_trailing_bits, then filler that holds no start code.
    std::vector<uint8_t> Finish(size_t filler = 8)
    {
        Bit(1);
        while (m_used != 0)
            Bit(0);
        m_bytes.insert(m_bytes.end(), filler, 0x5A);
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint8_t m_acc = 0;
    int m_used = 0;
};

void Append(std::vector<uint8_t>& stream, uint8_t code, const std::vector<uint8_t>& payload)
{
    stream.insert(stream.end(), {0, 0, 1, code});
    // Emulation prevention, as an encoder writes it: no 00 00 0x inside a unit.
    int zeros = 0;
    for (uint8_t b : payload) {
        if (zeros >= 2 && b <= 3) {
            stream.push_back(3);
            zeros = 0;
        }
        stream.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// What the pass found: a picture's key mark, one character a picture ("K" or ".").
std::string Found(AVCodecID codec, const std::vector<uint8_t>& stream, size_t piece)
{
    auto finder = PictureFinder::For(codec);
    EXPECT_TRUE(finder);
    if (!finder)
        return "";
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        finder->Feed(static_cast<int64_t>(at), {stream.data() + at, n}, {});
    }
    finder->Finish(static_cast<int64_t>(stream.size()));
    std::string marks;
    for (const auto& p : finder->Pictures())
        marks += p.key ? 'K' : '.';
    return marks;
}

// H.264: one coded picture, a frame or a field.
struct H264Picture {
    enum Structure { kFrame, kTop, kBottom } structure;
    uint32_t frameNum;
    bool idr = false;
};

std::vector<uint8_t> H264Stream(const std::vector<H264Picture>& pictures, bool delimiters)
{
    std::vector<uint8_t> s;
    BitWriter sps;
    sps.Bits(77, 8);   // Main profile
    sps.Bits(0, 8);    // constraint flags
    sps.Bits(30, 8);   // level 3
    sps.Ue(0);         // seq_parameter_set_id
    sps.Ue(0);         // log2_max_frame_num_minus4: frame_num in 4 bits
    sps.Ue(2);         // pic_order_cnt_type
    sps.Ue(2);         // max_num_ref_frames
    sps.Bit(0);        // gaps_in_frame_num_value_allowed_flag
    sps.Ue(44);        // pic_width_in_mbs_minus1
    sps.Ue(17);        // pic_height_in_map_units_minus1
    sps.Bit(0);        // frame_mbs_only_flag: fields may be coded as pictures
    sps.Bit(0);        // mb_adaptive_frame_field_flag
    sps.Bit(1);        // direct_8x8_inference_flag
    sps.Bit(0);        // frame_cropping_flag
    sps.Bit(0);        // vui_parameters_present_flag
    BitWriter pps;
    pps.Ue(0);
    pps.Ue(0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const H264Picture& p = pictures[i];
        if (delimiters) {
            BitWriter aud;
            aud.Bits(7, 3);
            Append(s, 0x09, aud.Finish(0));
        }
        if (i == 0) {
            Append(s, 0x67, sps.Finish(0));
            Append(s, 0x68, pps.Finish(0));
        }
        BitWriter slice;
        slice.Ue(0);                  // first_mb_in_slice
        slice.Ue(p.idr ? 7 : 5);      // slice_type: I or P, every slice of the picture
        slice.Ue(0);                  // pic_parameter_set_id
        slice.Bits(p.frameNum, 4);
        slice.Bit(p.structure != H264Picture::kFrame);  // field_pic_flag
        if (p.structure != H264Picture::kFrame)
            slice.Bit(p.structure == H264Picture::kBottom);
        if (p.idr)
            slice.Ue(0);  // idr_pic_id
        Append(s, p.idr ? 0x65 : 0x41, slice.Finish(40));
    }
    return s;
}

// MPEG-2: one coded picture; structure 1 top field, 2 bottom field, 3 frame.
struct Mpeg2Picture {
    int structure;
    char type;  // 'I', 'P' or 'B'
    bool headers = false;  // a sequence header and a GOP header before it
};

std::vector<uint8_t> Mpeg2Stream(const std::vector<Mpeg2Picture>& pictures)
{
    std::vector<uint8_t> s;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Mpeg2Picture& p = pictures[i];
        if (p.headers) {
            // 720x480, 4:3, 29.97 frames a second; no quantiser matrices loaded.
            Append(s, 0xB3, {0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18});
            Append(s, 0xB5, {0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
            Append(s, 0xB8, {0x00, 0x08, 0x00, 0x40});
        }
        const uint32_t type = p.type == 'I' ? 1 : p.type == 'P' ? 2 : 3;
        BitWriter header;
        header.Bits(static_cast<uint32_t>(i) & 0x3FF, 10);  // temporal_reference
        header.Bits(type, 3);
        header.Bits(0xFFFF, 16);  // vbv_delay
        Append(s, 0x00, header.Finish(0));
        // Picture coding extension: f_codes, intra_dc_precision 0, picture_structure, flags.
        Append(s, 0xB5, {0x8F, 0xFF, static_cast<uint8_t>(0xF0 | p.structure), 0x80, 0x80});
        Append(s, 0x01, std::vector<uint8_t>(40, 0x5A));  // a slice
    }
    return s;
}

TEST(FieldPictures, APairOfFieldsIsOneFrameInTheTableOfPictures)
{
    using P = H264Picture;
    struct H264Case {
        const char* name;
        std::vector<H264Picture> pictures;
        const char* found;
    } h264Cases[] = {
        {"pairs: an IDR field with a P field, then two P fields",
         {{P::kTop, 0, true}, {P::kBottom, 0}, {P::kTop, 1}, {P::kBottom, 1}}, "K."},
        {"bottom field first", {{P::kBottom, 0, true}, {P::kTop, 0}, {P::kBottom, 1}, {P::kTop, 1}}, "K."},
        {"both fields IDR", {{P::kTop, 0, true}, {P::kBottom, 0, true}, {P::kTop, 1}, {P::kBottom, 1}}, "K."},
        {"two fields of one parity are two pictures", {{P::kTop, 0, true}, {P::kTop, 1}, {P::kTop, 2}}, "K.."},
        {"fields of different frame numbers are not a pair",
         {{P::kTop, 0, true}, {P::kBottom, 0}, {P::kTop, 1}, {P::kBottom, 2}}, "K.."},
        {"a second field is not an IDR where the first is not",
         {{P::kTop, 0, true}, {P::kBottom, 0}, {P::kTop, 1}, {P::kBottom, 1, true}}, "K.K"},
        {"a field left alone between pairs",
         {{P::kTop, 0, true}, {P::kBottom, 0}, {P::kTop, 1}, {P::kTop, 2}, {P::kBottom, 2}}, "K.."},
        {"frames and field pairs mixed (PAFF)",
         {{P::kFrame, 0, true}, {P::kTop, 1}, {P::kBottom, 1}, {P::kFrame, 2}, {P::kBottom, 3}, {P::kTop, 3}},
         "K..."},
    };
    for (const auto& c : h264Cases) {
        for (const bool delimiters : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (delimiters ? ", with access unit delimiters" : ", no delimiters"));
            const std::vector<uint8_t> stream = H264Stream(c.pictures, delimiters);
            EXPECT_EQ(Found(AV_CODEC_ID_H264, stream, stream.size()), c.found);
            EXPECT_EQ(Found(AV_CODEC_ID_H264, stream, 5), c.found) << "fed five bytes at a time";
        }
    }

    struct Mpeg2Case {
        const char* name;
        std::vector<Mpeg2Picture> pictures;
        const char* found;
    } mpeg2Cases[] = {
        {"pairs: an I field with a P field, then two B fields",
         {{1, 'I', true}, {2, 'P'}, {1, 'B'}, {2, 'B'}}, "K."},
        {"bottom field first", {{2, 'I', true}, {1, 'P'}, {2, 'P'}, {1, 'P'}}, "K."},
        {"frames", {{3, 'I', true}, {3, 'P'}, {3, 'B'}}, "K.."},
        {"two fields of one parity are two pictures", {{1, 'I', true}, {1, 'P'}}, "K."},
        {"a field left alone before a frame", {{1, 'I', true}, {2, 'P'}, {1, 'P'}, {3, 'P'}}, "K.."},
        {"each pair after its own headers", {{1, 'I', true}, {2, 'I'}, {1, 'I', true}, {2, 'P'}}, "KK"},
    };
    for (const auto& c : mpeg2Cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = Mpeg2Stream(c.pictures);
        EXPECT_EQ(Found(AV_CODEC_ID_MPEG2VIDEO, stream, stream.size()), c.found);
        EXPECT_EQ(Found(AV_CODEC_ID_MPEG2VIDEO, stream, 5), c.found) << "fed five bytes at a time";
    }
}

}  // namespace
