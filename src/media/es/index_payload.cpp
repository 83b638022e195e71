#include "media/es/index_payload.h"

#include <bit>
#include <type_traits>

namespace media::es {

namespace {

constexpr uint32_t kVersion = 3;
// Bytes an encoded picture takes: es, end, unit.pos, unit.es, carry, pts, dts, key, GOP time code.
constexpr size_t kPictureBytes = 8 + 8 + 8 + 8 + 2 + 8 + 8 + 1 + 4;

class Writer {
public:
    template <typename T>
    void Put(T v)
    {
        using U = std::make_unsigned_t<T>;
        const U u = static_cast<U>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Double(double v) { Put(std::bit_cast<uint64_t>(v)); }
    void Bytes(const std::vector<uint8_t>& b)
    {
        Put(static_cast<uint32_t>(b.size()));
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : m_b(b) {}
    template <typename T>
    T Get()
    {
        using U = std::make_unsigned_t<T>;
        if (m_at + sizeof(T) > m_b.size()) {
            m_failed = true;
            return T{};
        }
        U u = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            u = static_cast<U>(u << 8 | m_b[m_at + i]);
        m_at += sizeof(T);
        return static_cast<T>(u);
    }
    double Double() { return std::bit_cast<double>(Get<uint64_t>()); }
    std::vector<uint8_t> Bytes()
    {
        const uint32_t n = Get<uint32_t>();
        if (m_failed || n > m_b.size() - m_at) {
            m_failed = true;
            return {};
        }
        std::vector<uint8_t> out(m_b.begin() + static_cast<ptrdiff_t>(m_at), m_b.begin() + static_cast<ptrdiff_t>(m_at + n));
        m_at += n;
        return out;
    }
    size_t Left() const { return m_b.size() - m_at; }
    bool Failed() const { return m_failed; }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_at = 0;
    bool m_failed = false;
};

// Which parts of HdrFacts follow, one bit each.
enum HdrParts : uint8_t { kMastering = 1, kContentLight = 2, kDolbyVision = 4 };

void PutHdr(Writer& w, const HdrFacts& h)
{
    w.Put(static_cast<uint8_t>((h.mastering ? kMastering : 0) | (h.contentLight ? kContentLight : 0) |
                               (h.dolbyVision ? kDolbyVision : 0)));
    if (const auto& m = h.mastering) {
        w.Put(static_cast<uint8_t>((m->hasPrimaries ? 1 : 0) | (m->hasLuminance ? 2 : 0)));
        for (const auto& xy : m->primaries)
            for (const double v : xy)
                w.Double(v);
        for (const double v : m->white)
            w.Double(v);
        w.Double(m->minLuminance);
        w.Double(m->maxLuminance);
    }
    if (const auto& l = h.contentLight) {
        w.Put(l->maxCll);
        w.Put(l->maxFall);
    }
    if (const auto& v = h.dolbyVision) {
        for (const int n : {v->profile, v->level, v->compatibility})
            w.Put(static_cast<int32_t>(n));
        w.Put(static_cast<uint8_t>((v->rpu ? 1 : 0) | (v->enhancement ? 2 : 0) | (v->base ? 4 : 0)));
    }
}

HdrFacts GetHdr(Reader& r)
{
    HdrFacts h;
    const uint8_t parts = r.Get<uint8_t>();
    if (parts & kMastering) {
        MasteringDisplay& m = h.mastering.emplace();
        const uint8_t halves = r.Get<uint8_t>();
        m.hasPrimaries = halves & 1;
        m.hasLuminance = halves & 2;
        for (auto& xy : m.primaries)
            for (double& v : xy)
                v = r.Double();
        for (double& v : m.white)
            v = r.Double();
        m.minLuminance = r.Double();
        m.maxLuminance = r.Double();
    }
    if (parts & kContentLight) {
        ContentLightLevel& l = h.contentLight.emplace();
        l.maxCll = r.Get<uint32_t>();
        l.maxFall = r.Get<uint32_t>();
    }
    if (parts & kDolbyVision) {
        DolbyVisionConfig& v = h.dolbyVision.emplace();
        for (int* n : {&v.profile, &v.level, &v.compatibility})
            *n = r.Get<int32_t>();
        const uint8_t layers = r.Get<uint8_t>();
        v.rpu = layers & 1;
        v.enhancement = layers & 2;
        v.base = layers & 4;
    }
    return h;
}

}  // namespace

std::vector<uint8_t> EncodeIndex(const OpenedIndex& o)
{
    Writer w;
    w.Put(kVersion);
    w.Put(static_cast<uint32_t>(o.index.codec));
    w.Bytes(o.index.extradata);
    w.Put(o.index.leftOut);
    w.Put(o.index.leadingLeftOut);
    w.Put(static_cast<uint8_t>(o.index.cutShort));
    const VideoFacts& f = o.facts;
    w.Put(f.storedWidth);
    w.Put(f.storedHeight);
    w.Put(f.rate.num);
    w.Put(f.rate.den);
    w.Put(f.sampleAspect.num);
    w.Put(f.sampleAspect.den);
    w.Put(static_cast<uint8_t>(f.sampleAspectFrom));
    for (const int c : {f.colour.primaries, f.colour.transfer, f.colour.matrix, f.colour.range, f.colour.chromaLocation})
        w.Put(static_cast<int32_t>(c));
    PutHdr(w, f.hdr);
    w.Put(static_cast<uint64_t>(o.index.pictures.size()));
    for (const IndexedPicture& p : o.index.pictures) {
        w.Put(p.es);
        w.Put(p.end);
        w.Put(p.unit.pos);
        w.Put(p.unit.es);
        w.Put(p.unit.carry);
        w.Put(p.pts);
        w.Put(p.dts);
        w.Put(static_cast<uint8_t>(p.key));
        w.Put(p.gopTimeCode);
    }
    return w.Take();
}

std::optional<OpenedIndex> DecodeIndex(const std::vector<uint8_t>& bytes)
{
    Reader r(bytes);
    if (r.Get<uint32_t>() != kVersion)
        return std::nullopt;
    OpenedIndex o;
    o.index.codec = static_cast<AVCodecID>(r.Get<uint32_t>());
    o.index.extradata = r.Bytes();
    o.index.leftOut = r.Get<int64_t>();
    o.index.leadingLeftOut = r.Get<int64_t>();
    o.index.cutShort = r.Get<uint8_t>() != 0;
    VideoFacts& f = o.facts;
    f.storedWidth = r.Get<uint32_t>();
    f.storedHeight = r.Get<uint32_t>();
    f.rate.num = r.Get<int64_t>();
    f.rate.den = r.Get<int64_t>();
    f.sampleAspect.num = r.Get<int64_t>();
    f.sampleAspect.den = r.Get<int64_t>();
    const uint8_t aspectFrom = r.Get<uint8_t>();
    f.sampleAspectFrom = aspectFrom <= static_cast<uint8_t>(AspectSource::CodecHeaders) ? static_cast<AspectSource>(aspectFrom)
                                                                                         : AspectSource::None;
    for (int* c : {&f.colour.primaries, &f.colour.transfer, &f.colour.matrix, &f.colour.range, &f.colour.chromaLocation})
        *c = r.Get<int32_t>();
    f.hdr = GetHdr(r);
    const uint64_t count = r.Get<uint64_t>();
    if (r.Failed() || count > r.Left() / kPictureBytes || count == 0)
        return std::nullopt;
    o.index.pictures.resize(count);
    for (IndexedPicture& p : o.index.pictures) {
        p.es = r.Get<int64_t>();
        p.end = r.Get<int64_t>();
        p.unit.pos = r.Get<int64_t>();
        p.unit.es = r.Get<int64_t>();
        p.unit.carry = r.Get<uint16_t>();
        p.pts = r.Get<int64_t>();
        p.dts = r.Get<int64_t>();
        p.key = r.Get<uint8_t>() != 0;
        p.gopTimeCode = r.Get<int32_t>();
        if (p.end <= p.es || p.unit.pos < 0 || p.unit.es > p.es)
            return std::nullopt;
    }
    for (size_t i = 1; i < o.index.pictures.size(); ++i)
        if (o.index.pictures[i].es < o.index.pictures[i - 1].end)
            return std::nullopt;
    if (r.Failed() || r.Left() != 0 || (!f.rate.Valid() && f.rate.num != 0) || f.storedWidth == 0 ||
        f.storedHeight == 0 || !o.index.pictures.front().key)
        return std::nullopt;
    return o;
}

}  // namespace media::es
