#include "support/hdr_videos.h"

#include "support/fixtures.h"

#include <vector>

namespace fixtures {

namespace {

constexpr size_t kNone = std::string::npos;

// x265 writes the colour description in the VUI and the metadata as SEI; the ffmpeg command
// line's own colour options are left alone, so a container states none of it.
std::string X265Video(const std::string& name, const std::string& extension, const std::string& pixelFormat,
                      const std::string& params)
{
    // The AVI muxer gives HEVC no codec tag of its own: copied from the MP4, the stream keeps
    // its sample entry's (hev1).
    if (extension == "avi")
        return Video(name + ".avi", "-i '" + X265Video(name, "mp4", pixelFormat, params) + "' -c copy");
    return Video(name + "." + extension, "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 10 -c:v libx265 -pix_fmt " +
                                             pixelFormat + " -x265-params '" + params + ":log-level=error'");
}

uint64_t Get(const std::string& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

std::string BigEndian(uint64_t v, int bytes)
{
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes; i-- > 0; v >>= 8)
        out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
    return out;
}

// The box of `type` among those in [begin, end) (32-bit sizes only): where it starts, kNone
// when there is none or a size does not fit.
size_t Child(const std::string& b, size_t begin, size_t end, const char* type)
{
    for (size_t at = begin; at + 8 <= end;) {
        const uint64_t size = Get(b, at, 4);
        if (size < 8 || size > end - at)
            return kNone;
        if (b.compare(at + 4, 4, type) == 0)
            return at;
        at += static_cast<size_t>(size);
    }
    return kNone;
}

}  // namespace

std::string PqVideo(const std::string& extension)
{
    return X265Video("hdr_pq", extension, "yuv420p10le",
                     "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
                     "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):"
                     "max-cll=1000,400");
}

std::string HlgVideo(const std::string& extension)
{
    return X265Video("hdr_hlg", extension, "yuv420p10le",
                     "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc");
}

std::string SdrVideo(const std::string& extension)
{
    return X265Video("sdr_bt709", extension, "yuv420p", "colorprim=bt709:transfer=bt709:colormatrix=bt709");
}

std::string Mp4Box(const char* type, const std::string& payload)
{
    return BigEndian(8 + payload.size(), 4) + type + payload;
}

std::string MdcvBox(const std::array<std::array<uint16_t, 2>, 3>& rgb, const std::array<uint16_t, 2>& white,
                    uint32_t maxLuminance, uint32_t minLuminance)
{
    std::string payload;
    for (const size_t c : {1, 2, 0})  // stored G, B, R
        payload += BigEndian(rgb[c][0], 2) + BigEndian(rgb[c][1], 2);
    payload += BigEndian(white[0], 2) + BigEndian(white[1], 2);
    payload += BigEndian(maxLuminance, 4) + BigEndian(minLuminance, 4);
    return Mp4Box("mdcv", payload);
}

std::string ClliBox(uint16_t maxCll, uint16_t maxFall)
{
    return Mp4Box("clli", BigEndian(maxCll, 2) + BigEndian(maxFall, 2));
}

std::string DvccBox(int profile, int level, bool rpu, bool el, bool bl, int compatibility)
{
    // version 1.0; profile (7 bits), level (6), rpu, el, bl present; the base layer's
    // compatibility id (4 bits) and reserved bits, 24 bytes in all.
    const auto flags = static_cast<uint64_t>((profile & 0x7F) << 9 | (level & 0x3F) << 3 | (rpu ? 4 : 0) |
                                             (el ? 2 : 0) | (bl ? 1 : 0));
    std::string payload = BigEndian(1, 1) + BigEndian(0, 1) + BigEndian(flags, 2) +
                          BigEndian(static_cast<uint64_t>((compatibility & 0x0F) << 4), 1);
    payload.resize(24, '\0');
    return Mp4Box("dvcC", payload);
}

std::string AddToSampleEntry(std::string mp4, const std::string& boxes)
{
    const size_t mdat = Child(mp4, 0, mp4.size(), "mdat");
    std::vector<size_t> path;  // the boxes around the sample entry, outermost first
    size_t begin = 0, end = mp4.size();
    for (const char* type : {"moov", "trak", "mdia", "minf", "stbl", "stsd"}) {
        const size_t at = Child(mp4, begin, end, type);
        if (at == kNone)
            return {};
        path.push_back(at);
        begin = at + 8;
        end = at + Get(mp4, at, 4);
    }
    // Chunk offsets point into the mdat: a moov before it would move them.
    if (mdat == kNone || path.front() < mdat)
        return {};
    const size_t entry = begin + 8;  // after stsd's version, flags and entry count
    if (entry + 8 > end)
        return {};
    path.push_back(entry);
    const size_t entryEnd = entry + Get(mp4, entry, 4);
    mp4.insert(entryEnd, boxes);
    for (const size_t at : path)
        mp4.replace(at, 4, BigEndian(Get(mp4, at, 4) + boxes.size(), 4));
    return mp4;
}

}  // namespace fixtures
