// Where each coded picture begins in a video elementary stream that comes without framing of
// its own (in MPEG transport and program streams, PES packets do not line up with pictures):
// the stream's start codes (00 00 01), scanned as its bytes arrive piece by piece, and the few
// header fields after them that tell a new picture from a slice of the same one, a second field
// from a new frame, and a keyframe from the rest.
//
// A picture's bytes run from its first start code (MPEG-1/2: a sequence header, GOP header or
// picture header; H.264/HEVC: an access unit delimiter, a parameter set, SEI, or its first
// slice; MPEG-4 Part 2: its headers or its VOP) to the next picture's. A frame coded as two
// field pictures (MPEG-2's picture_structure, H.264's field_pic_flag) is one picture here: a
// decoder that is given both fields in one packet puts out one frame.
//
// A keyframe is a picture decoding may start at given only the stream's parameter sets
// (Extradata()): MPEG-1/2 an I-picture after a sequence or GOP header; H.264 an IDR picture, or
// an I-picture after a recovery point SEI; HEVC an IRAP picture (its leading pictures may need
// the pictures before it, as an open GOP's do); MPEG-4 Part 2 an I-VOP.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace media::es {

// The container unit (a transport packet, a program stream's PES packet) in which a byte of
// the stream lies: where the unit starts in the file, the stream offset of the unit's first
// payload byte, and how many bytes at its payload's start belong to a PES header begun in the
// unit before (and are not the stream's).
struct UnitPlace {
    int64_t pos = 0;
    int64_t es = 0;
    uint16_t carry = 0;
    bool operator==(const UnitPlace&) const = default;
};

struct FoundPicture {
    int64_t es = 0;  // the offset of its first byte in the stream
    UnitPlace unit;  // the unit that holds that byte
    bool key = false;
    // MPEG-2: the GOP header's time code that opens the picture (25 bits as stored), -1: none.
    int32_t gopTimeCode = -1;
};

class PictureFinder {
public:
    virtual ~PictureFinder();

    // The finder for `codec`; null for a codec whose pictures it cannot find.
    static std::unique_ptr<PictureFinder> For(AVCodecID codec);

    // The stream's next bytes: `data` starts at stream offset `at` and lies in `unit`.
    void Feed(int64_t at, std::span<const uint8_t> data, const UnitPlace& unit);
    // The stream ended at offset `end`.
    void Finish(int64_t end);

    // The pictures found so far, in stream order (the last one may still grow, and a finder
    // may take back the last one it found when the next bytes show it is a second field).
    std::vector<FoundPicture>& Pictures() { return m_pictures; }
    // The parameter sets seen first (MPEG-1/2's first sequence header and its extension;
    // H.264's first SPS and PPS; HEVC's VPS, SPS and PPS), as a decoder's extradata in the
    // stream's own form (start codes before each); empty until seen.
    const std::vector<uint8_t>& Extradata() const { return m_extradata; }

protected:
    PictureFinder() = default;

    // How many bytes from the code byte on (the byte after 00 00 01) the finder wants of the
    // unit that starts with `code`: 1 for the code alone.
    virtual size_t Wants(uint8_t code) const = 0;
    // A unit begins at stream offset `at` (its 00 00 01) in `unit`; `bytes` are its first bytes
    // (what Wants asked for, fewer where the next start code or the stream's end came first).
    virtual void Take(int64_t at, const UnitPlace& unit, std::span<const uint8_t> bytes) = 0;

    // A new picture begins at `at`.
    FoundPicture& Begin(int64_t at, const UnitPlace& unit);
    // The picture begun last is the second field of the one before: they become one.
    void MergeLast();
    void AddExtradata(std::span<const uint8_t> unitBytes);

    std::vector<FoundPicture> m_pictures;

private:
    struct Piece {
        int64_t at = 0;
        int64_t size = 0;
        UnitPlace unit;
    };
    const UnitPlace& UnitAt(int64_t offset) const;
    // A start code's 01 ends at `oneAt` (the stream offset of the 01).
    void StartCode(int64_t oneAt);
    void CodeByte(uint8_t code);
    void Dispatch();

    std::vector<uint8_t> m_extradata;
    Piece m_recent[4];  // the last pieces fed, m_recentNext the oldest
    int m_recentNext = 0;
    int m_zeros = 0;  // zero bytes that ended the bytes fed so far (at most 2 counted)
    // A start code whose code byte has not come yet, or whose unit is being collected.
    bool m_awaitingCode = false;
    bool m_collecting = false;
    int64_t m_unitAt = 0;
    UnitPlace m_unitPlace;
    size_t m_want = 0;
    std::vector<uint8_t> m_unitBytes;
};

}  // namespace media::es
