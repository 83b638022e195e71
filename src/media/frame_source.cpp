#include "media/frame_source.h"

#include "media/avi/avi_container.h"
#include "media/lavf/lavf_container.h"
#include "media/colour/frame_converter.h"
#include "media/deinterlaced_fetch.h"
#include "media/picture/field_flags.h"
#include "media/decode/frame_engine.h"
#include "media/decode/read_ahead.h"
#include "pixels/frame_image.h"
#include "pixels/rotate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>

namespace media {

using pixels::FrameImage;
using pixels::kFrameLayouts;
using pixels::PerLayout;

namespace {

// Images in the read-ahead ring: one with the caller, one being converted by the thread when
// the caller falls behind, and two decoded ahead, so that the thread keeps the decoder fed
// while the caller converts and writes. Three made 1080p batches a quarter slower; five and six
// measured no faster than four, and each costs a frame of memory.
constexpr size_t kReadAheadBuffers = 4;
// ...as long as they take at most this much memory together: a stream of very large pictures
// (hundreds of megabytes each) reads ahead with two.
constexpr uint64_t kReadAheadBytes = uint64_t{1} << 30;

size_t ReadAheadBuffers(uint32_t width, uint32_t height, FrameLayout layout)
{
    const uint64_t picture = uint64_t{pixels::DibStride(width)} * height * (pixels::SampleBits(layout) / 8) +
                             pixels::kDibHeaderSize;
    return static_cast<size_t>(std::clamp<uint64_t>(kReadAheadBytes / picture, 2, kReadAheadBuffers));
}

void SetError(std::string* out, const std::string& text)
{
    if (out)
        *out = text;
}

// Every path from a decoded picture to pixels: the colour converter, its failures (and what
// it throws, out of memory) as a message.
bool ConvertPicture(colour::FrameConverter& converter, const AVFrame& picture, FrameImage& out,
                    std::string& error)
{
    try {
        return converter.Convert(picture, out, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// A picture converted and then turned upright by `turns` clockwise quarter turns (the stream's
// display matrix): converted into `scratch` at the stored orientation, then turned into `out`.
class TurnedConversion {
public:
    explicit TurnedConversion(int turns) : m_turns(turns) {}

    bool Convert(colour::FrameConverter& converter, const AVFrame& picture, FrameImage& out, std::string& error)
    {
        if (m_turns == 0)
            return ConvertPicture(converter, picture, out, error);
        const bool across = m_turns % 2 == 1;
        const uint32_t width = across ? out.Height() : out.Width();
        const uint32_t height = across ? out.Width() : out.Height();
        if (!m_scratch || m_scratch->Layout() != out.Layout() || m_scratch->Width() != width ||
            m_scratch->Height() != height)
            m_scratch = std::make_unique<FrameImage>(out.Layout(), width, height);
        if (!ConvertPicture(converter, picture, *m_scratch, error))
            return false;
        pixels::RotateClockwise(m_scratch->Row(0), width, height, m_scratch->RowStep(),
                                3 * pixels::SampleBits(out.Layout()) / 8, m_turns, out.Row(0), out.RowStep());
        return true;
    }

private:
    int m_turns;
    std::unique_ptr<FrameImage> m_scratch;
};

// The colour converter (and the turn upright) as the read-ahead's conversion.
class ColourConversion final : public decode::PictureConversion {
public:
    // `storedWidth`: pictures are resampled across from it to the picture's width before it is
    // turned (0: none are).
    ColourConversion(uint32_t storedWidth, int turns) : m_turned(turns) { m_converter.ResampleAcross(storedWidth); }
    bool Convert(const AVFrame& picture, FrameImage& out, std::string& error) override
    {
        return m_turned.Convert(m_converter, picture, out, error);
    }

private:
    colour::FrameConverter m_converter;
    TurnedConversion m_turned;
};

}  // namespace

namespace {

// Codecs whose pictures say whether they are interlaced: a picture of theirs that does not say
// so is progressive. The others' pictures never say (0 means nothing).
bool CodecFlagsInterlacing(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_DVVIDEO:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_PRORES:
    case AV_CODEC_ID_DNXHD:
    case AV_CODEC_ID_MJPEG:
        return true;
    default:
        return false;
    }
}


// What the turn upright does, for the user.
std::string TurnNote(int turns)
{
    static const char* const kTurns[] = {"", "a quarter turn clockwise", "a half turn",
                                         "a quarter turn counter-clockwise"};
    return std::string("turned upright: ") + kTurns[turns & 3] + " (the stream's display matrix)";
}

picture::DeinterlaceSettings DeinterlacerSettings(const PictureOptions& options, AVCodecID codec)
{
    picture::DeinterlaceSettings settings;
    settings.frames = options.deinterlace == Deinterlace::All ? picture::DeinterlaceFrames::All
                                                               : picture::DeinterlaceFrames::Interlaced;
    settings.order = options.fieldOrder == FieldOrder::Top      ? picture::FieldOrderChoice::Top
                     : options.fieldOrder == FieldOrder::Bottom ? picture::FieldOrderChoice::Bottom
                                                                : picture::FieldOrderChoice::Stream;
    settings.codecFlagsPictures = CodecFlagsInterlacing(codec);
    return settings;
}

}  // namespace

struct AviStream::Impl {
    // One of the two: an AVI file, or a file of the other kinds.
    std::unique_ptr<avi::AviContainer> avi;
    std::unique_ptr<lavf::LavfContainer> lavf;
    AviStreamInfo info;               // the facts of a file of the other kinds
    std::vector<FrameClock> clocks;   // a variable-rate stream's, one a frame
    std::vector<int64_t> ticks;       // ...and its frames' times from the first, in ticks
    AVRational tick{0, 1};

    const AviStreamInfo& Info() const { return avi ? avi->Info() : info; }
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const
    {
        return avi ? avi->OpenPackets(error) : lavf->OpenPackets(error);
    }
};

namespace {

// Whether the file begins as an AVI file does ("RIFF", a size, "AVI "; "AVIX" for the parts of
// an OpenDML file).
bool LooksLikeAvi(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI", 3) == 0;
}

// The facts of an MP4, QuickTime or Matroska stream as the programs show an AVI stream's.
AviStreamInfo FactsOf(const lavf::LavfContainer& c)
{
    AviStreamInfo info;
    const AVCodecParameters& par = c.Parameters();
    info.right = par.width;
    info.bottom = par.height;
    info.dwLength = static_cast<uint32_t>(std::min<int64_t>(c.Frames(), UINT32_MAX));
    info.lengthSource = c.FramesFrom() == lavf::CountSource::SampleTable ? FrameCountSource::SampleTable
                                                                         : FrameCountSource::DemuxPass;
    const lavf::StreamTiming& timing = c.Timing();
    if (timing.rate.num >= 0 && timing.rate.den > 0) {  // 0/1: no rate, refused as an AVI's rate 0
        info.dwRate = static_cast<uint32_t>(timing.rate.num);
        info.dwScale = static_cast<uint32_t>(timing.rate.den);
    }
    info.variableRate = !timing.constant;
    info.turns = c.ClockwiseTurns();
    info.fourcc = par.codec_tag;
    info.codec = avcodec_get_name(par.codec_id);
    const AVRational sar = c.SampleAspect();
    if (sar.num > 0 && sar.den > 0)
        av_reduce(&info.sarNum, &info.sarDen, sar.num, sar.den, 1 << 16);
    return info;
}

}  // namespace

AviStream::AviStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AviStream::~AviStream() = default;

const AviStreamInfo& AviStream::Info() const { return m_impl->Info(); }

const std::vector<FrameClock>& AviStream::Clocks() const { return m_impl->clocks; }

const std::vector<int64_t>& AviStream::FrameTicks() const { return m_impl->ticks; }

void AviStream::TickLength(int& tickNum, int& tickDen) const
{
    tickNum = m_impl->tick.num;
    tickDen = m_impl->tick.den;
}

std::unique_ptr<AviStream> AviStream::Open(const std::string& path, std::string* error, FileKinds kinds)
{
    // Library failures (out of memory) end as a failed open, never as an exception.
    try {
        return OpenStream(path, error, kinds);
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return nullptr;
    }
}

std::unique_ptr<AviStream> AviStream::OpenStream(const std::string& path, std::string* error, FileKinds kinds)
{
    std::string detail;
    auto impl = std::make_unique<Impl>();
    if (kinds == FileKinds::AllVideo && !LooksLikeAvi(path)) {
        bool notOurs = false;
        impl->lavf = lavf::LavfContainer::Open(path, detail, &notOurs);
        if (impl->lavf) {
            impl->info = FactsOf(*impl->lavf);
            if (impl->info.variableRate) {
                const std::vector<int64_t>& times = impl->lavf->PresentationTimes();
                impl->clocks = lavf::VariableRateClocks(times, impl->lavf->TimeBase());
                impl->tick = impl->lavf->TimeBase();
                for (const int64_t t : times)
                    impl->ticks.push_back(t - times.front());
            }
            return std::unique_ptr<AviStream>(new AviStream(std::move(impl)));
        }
        if (!notOurs) {
            SetError(error, detail);
            return nullptr;
        }
        // Of no kind known: refused as a file that is no AVI file is, in the AVI reader's words.
    }
    impl->avi = avi::AviContainer::Open(path, detail);
    if (!impl->avi) {
        SetError(error, detail);
        return nullptr;
    }
    return std::unique_ptr<AviStream>(new AviStream(std::move(impl)));
}

struct AviFrameSource::Impl {
    std::unique_ptr<decode::FrameEngine> engine;
    // How frames are made into stills, the still's size and layout, what the user is told of it.
    PictureOptions options;
    AviStreamInfo info;  // the container's facts (its aspect ratio)
    uint32_t stillWidth = 0, stillHeight = 0;
    FrameLayout stillLayout = FrameLayout::Rgb;
    std::vector<std::string> notes;
    std::optional<PictureDescription> firstPicture;  // FirstPicture(), once asked for
    // The fetch of frames made from their neighbours (deinterlacing); null: the engine's own.
    std::unique_ptr<decode::PictureFetch> fetch;
    // Frames fetched without read-ahead, and pictures handed to a watch; each turned upright
    // by `turns` clockwise quarter turns (the stream's display matrix, unless kept as stored).
    colour::FrameConverter converter;
    int turns = 0;
    TurnedConversion turnedOut{0};
    TurnedConversion turnedPassing{0};
    // Frames fetched without read-ahead, and frames turned into another layout, one image a
    // layout, made when first needed.
    PerLayout<std::unique_ptr<FrameImage>> own;
    std::unique_ptr<decode::ReadAhead> readAhead;
    std::string error;
    // The frame handed out last, frame `lastIndex`, in the layouts in which it is on hand.
    bool haveLast = false;
    uint32_t lastIndex = 0;
    PerLayout<const FrameImage*> onHand;
    // The watch of the fetch under way, the frames it is shown in, and whether it abandoned
    // the last fetch.
    const FetchWatch* watch = nullptr;
    std::unique_ptr<FrameImage> passing;
    bool abandoned = false;

    FrameImage& Own(FrameLayout layout)
    {
        std::unique_ptr<FrameImage>& image = own[layout];
        if (!image)
            image = std::make_unique<FrameImage>(layout, stillWidth, stillHeight);
        return *image;
    }
    // The read-ahead for the options now set.
    void MakeReadAhead();

    void Forget()
    {
        haveLast = false;
        onHand.Fill(nullptr);
    }
    const uint8_t* Fetch(uint32_t index, FrameLayout layout);
    const FrameImage* FetchAnew(uint32_t index, FrameLayout layout);
    // Decodes frame `index` (watched, when a watch is set) and converts it into `out`.
    bool Decode(uint32_t index, FrameImage& out);
};

AviFrameSource::AviFrameSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

AviFrameSource::~AviFrameSource()
{
    // The read-ahead thread uses the engine: it goes first.
    m_impl->readAhead.reset();
}

std::unique_ptr<AviFrameSource> AviFrameSource::Open(AviStream& stream, std::string* error,
                                                     FrameSourceUse use)
{
    try {
        return OpenSource(stream, error, use);
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return nullptr;
    }
}

std::unique_ptr<AviFrameSource> AviFrameSource::OpenSource(AviStream& stream, std::string* error,
                                                           FrameSourceUse use)
{
    const AviStreamInfo& info = stream.Info();
    decode::EngineSetup setup;
    setup.length = info.dwLength;
    setup.width = static_cast<uint32_t>(info.right - info.left);
    setup.height = static_cast<uint32_t>(info.bottom - info.top);
    setup.batches = use == FrameSourceUse::Batches;
    std::string detail;
    auto packets = stream.impl().OpenPackets(detail);
    auto engine = packets ? decode::FrameEngine::Open(std::move(packets), setup, detail) : nullptr;
    if (!engine) {
        SetError(error, detail);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->engine = std::move(engine);
    impl->info = info;
    impl->turns = info.turns;
    if (info.turns != 0)
        impl->notes.push_back(TurnNote(info.turns));
    impl->stillWidth = info.turns % 2 ? setup.height : setup.width;
    impl->stillHeight = info.turns % 2 ? setup.width : setup.height;
    impl->MakeReadAhead();
    return std::unique_ptr<AviFrameSource>(new AviFrameSource(std::move(impl)));
}

// A frame that is not on hand: from the read-ahead when it is the one expected next, else
// decoded here (which ends the read-ahead: the engine is ours again).
const FrameImage* AviFrameSource::Impl::FetchAnew(uint32_t index, FrameLayout layout)
{
    if (readAhead->Active() && index == readAhead->Expected()) {
        const FrameImage* frame = readAhead->Take(error);
        if (frame)
            onHand[frame->Layout()] = frame;
        return frame;
    }
    readAhead->Stop();
    readAhead->Release();
    FrameImage& image = Own(layout);
    if (!Decode(index, image))
        return nullptr;
    onHand[layout] = &image;
    return &image;
}

bool AviFrameSource::Impl::Decode(uint32_t index, FrameImage& out)
{
    const AVFrame* picture = nullptr;
    FramePtr made;  // a picture made from the decoded ones (deinterlaced)
    bool decoded = false;
    if (!watch) {
        if (!fetch)
            decoded = engine->Fetch(index, picture);
    } else {
        decode::DecodeWatch decodeWatch;
        decodeWatch.abandon = [this] {
            abandoned = watch->abandon && watch->abandon();
            return abandoned;
        };
        if (watch->passing) {
            decodeWatch.passing = [this](uint32_t frame, const AVFrame& passed) {
                if (watch->wants && !watch->wants(frame))
                    return;
                if (!passing)
                    passing = std::make_unique<FrameImage>(FrameLayout::Dib, stillWidth, stillHeight);
                std::string ignored;  // a picture on the way that cannot be shown is passed by
                if (turnedPassing.Convert(converter, passed, *passing, ignored))
                    watch->passing(frame, passing->Data());
            };
        }
        if (!fetch)
            decoded = engine->FetchWatched(index, picture, decodeWatch);
        else
            decoded = fetch->Fetch(*engine, index, made, error, &decodeWatch);
    }
    if (fetch && !watch)
        decoded = fetch->Fetch(*engine, index, made, error);
    if (!decoded) {
        if (!fetch)
            error = engine->LastError();
        return false;
    }
    return turnedOut.Convert(converter, fetch ? *made : *picture, out, error);
}

const uint8_t* AviFrameSource::Impl::Fetch(uint32_t index, FrameLayout layout)
{
    try {
        if (!haveLast || index != lastIndex) {
            Forget();
            // 16-bit stills are made at 16 bits and shown at 8: the window sees what is written.
            if (!FetchAnew(index, stillLayout == FrameLayout::Rgb48 ? FrameLayout::Rgb48 : layout))
                return nullptr;
            haveLast = true;
            lastIndex = index;
        }
        if (!onHand[layout]) {
            // On hand in another layout only: the same bytes turned around, or narrowed from
            // 16 bits. Nothing is widened into 16 bits: an 8-bit still fetches none.
            if (layout == FrameLayout::Rgb48)
                return nullptr;
            for (const FrameLayout other : kFrameLayouts) {
                if (onHand[other]) {
                    FrameImage& image = Own(layout);
                    CopyPicture(*onHand[other], image);
                    onHand[layout] = &image;
                    break;
                }
            }
        }
        return onHand[layout]->Data();
    } catch (const std::exception& e) {
        error = e.what();
        Forget();
        return nullptr;
    }
}

const uint8_t* AviFrameSource::GetFrame(uint32_t index) { return m_impl->Fetch(index, FrameLayout::Dib); }

const uint8_t* AviFrameSource::GetFrameRgb(uint32_t index) { return m_impl->Fetch(index, FrameLayout::Rgb); }

const uint8_t* AviFrameSource::GetStill(uint32_t index) { return m_impl->Fetch(index, m_impl->stillLayout); }

const uint8_t* AviFrameSource::GetFrame(uint32_t index, const FetchWatch& watch)
{
    Impl& m = *m_impl;
    m.watch = &watch;
    m.abandoned = false;
    const uint8_t* dib = m.Fetch(index, FrameLayout::Dib);  // catches what the watch throws
    m.watch = nullptr;
    return dib;
}

bool AviFrameSource::Abandoned() const { return m_impl->abandoned; }

bool AviFrameSource::Continues(uint32_t index) const
{
    const Impl& m = *m_impl;
    if (m.haveLast && m.lastIndex == index)
        return true;  // on hand
    return !m.readAhead->Active() && m.engine->Continues(index);
}

void AviFrameSource::ReadAhead(uint32_t first, uint32_t last, FrameLayout layout, uint32_t step)
{
    Impl& m = *m_impl;
    const uint32_t length = m.engine->Length();
    if (length == 0 || first >= length || last < first || step == 0) {
        m.readAhead->Stop();
        return;
    }
    if (last >= length)
        last = length - 1;
    if (m.haveLast && m.lastIndex == first) {
        // The first frame is already on hand; the run starts after it.
        if (last - first < step) {
            m.readAhead->Stop();
            return;
        }
        first += step;
    }
    // Frames run ahead in the still's depth; the other depth's layouts are made from them.
    if (m.stillLayout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb48;
    else if (layout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb;
    m.readAhead->Start(first, last, layout, step);
}

const std::string& AviFrameSource::LastError() const { return m_impl->error; }

uint32_t AviFrameSource::StillWidth() const { return m_impl->stillWidth; }
uint32_t AviFrameSource::StillHeight() const { return m_impl->stillHeight; }
FrameLayout AviFrameSource::StillLayout() const { return m_impl->stillLayout; }
const PictureOptions& AviFrameSource::Options() const { return m_impl->options; }
const std::vector<std::string>& AviFrameSource::PictureNotes() const { return m_impl->notes; }

void AviFrameSource::Impl::MakeReadAhead()
{
    const uint32_t storedWidth = options.squarePixels ? engine->Width() : 0;
    decode::PictureFetchMaker fetchMaker;
    if (options.deinterlace != Deinterlace::Off) {
        const picture::DeinterlaceSettings settings = DeinterlacerSettings(options, engine->CodecId());
        fetchMaker = [settings] { return std::make_unique<DeinterlacedFetch>(settings); };
    }
    readAhead.reset();
    const int turn = turns;
    readAhead = std::make_unique<decode::ReadAhead>(
        *engine, ReadAheadBuffers(stillWidth, stillHeight, stillLayout),
        [storedWidth, turn] { return std::make_unique<ColourConversion>(storedWidth, turn); }, stillWidth, stillHeight,
        fetchMaker);
    converter.ResampleAcross(storedWidth);
    turnedOut = TurnedConversion(turns);
    turnedPassing = TurnedConversion(turns);
    fetch = fetchMaker ? fetchMaker() : nullptr;
}

namespace {

std::string Ratio(int num, int den) { return std::to_string(num) + ":" + std::to_string(den); }

}  // namespace

bool AviFrameSource::Resolve(const PictureOptions& wanted, std::string& error)
{
    Impl& m = *m_impl;
    if (wanted.depth != 8 && wanted.depth != 16) {
        error = "a still has 8 or 16 bits a sample, not " + std::to_string(wanted.depth);
        return false;
    }
    const bool look = wanted.squarePixels || wanted.depth == 16 || wanted.deinterlace != Deinterlace::Off;
    const PictureDescription first = look ? FirstPicture() : PictureDescription{};
    std::vector<std::string> notes;
    uint32_t width = m.engine->Width();
    if (wanted.squarePixels) {
        int num = 0, den = 0;
        std::string from;
        std::string passedOver;  // a ratio stated beyond the range taken
        const auto take = [&](int n, int d, const char* where) {
            if (num > 0 || n <= 0 || d <= 0)
                return;
            if (ValidSampleAspect(n, d))
                num = n, den = d, from = where;
            else if (passedOver.empty())
                passedOver = Ratio(n, d);
        };
        const std::string range = Ratio(1, kMaxSampleAspect) + " to " + Ratio(kMaxSampleAspect, 1);
        if (wanted.sarNum > 0 && wanted.sarDen > 0) {
            if (!ValidSampleAspect(wanted.sarNum, wanted.sarDen)) {
                error = "a pixel aspect ratio of " + Ratio(wanted.sarNum, wanted.sarDen) + " is outside " + range;
                return false;
            }
            num = wanted.sarNum, den = wanted.sarDen, from = "as given";
        }
        take(first.sarNum, first.sarDen, "as the codec states");
        take(m.info.sarNum, m.info.sarDen, "as the file states");
        if (num <= 0) {
            error = passedOver.empty() ? "the stream states no pixel aspect ratio"
                                       : "the stream states no pixel aspect ratio within " + range + " (it states " +
                                             passedOver + ")";
            return false;
        }
        width = SquarePixelWidth(width, num, den);
        notes.push_back("square pixels: " + std::to_string(m.engine->Width()) + "x" + std::to_string(m.engine->Height()) +
                        " at " + Ratio(num, den) + " (" + from + ") becomes " + std::to_string(width) + "x" +
                        std::to_string(m.engine->Height()));
    }
    if (wanted.deinterlace != Deinterlace::Off) {
        std::string order = wanted.fieldOrder == FieldOrder::Top      ? "top field first"
                            : wanted.fieldOrder == FieldOrder::Bottom ? "bottom field first"
                            : CodecFlagsInterlacing(m.engine->CodecId())
                                ? "field order of each picture"
                                : "top field first (the stream says none)";
        notes.push_back(std::string(wanted.deinterlace == Deinterlace::All ? "deinterlacing every frame, "
                                                                            : "deinterlacing, ") + order);
    }
    FramePtr firstPicture;
    if (wanted.depth == 16 && first.pictures > 0 && m.engine->FetchPicture(0, firstPicture) &&
        !colour::FrameConverter::ConvertsAtSixteenBits(*firstPicture)) {
        notes.push_back("16 bits: the source's pixels (" + first.pixelFormat +
                        ") are 8-bit levels, scaled to 16 bits (x 257)");
    }
    const int turns = wanted.keepOrientation ? 0 : m.info.turns;
    if (turns != 0)
        notes.push_back(TurnNote(turns));
    m.options = wanted;
    m.turns = turns;
    m.stillWidth = turns % 2 ? m.engine->Height() : width;
    m.stillHeight = turns % 2 ? width : m.engine->Height();
    m.stillLayout = wanted.depth == 16 ? FrameLayout::Rgb48 : FrameLayout::Rgb;
    m.notes = std::move(notes);
    return true;
}

bool AviFrameSource::SetPictureOptions(const PictureOptions& options, std::string& error)
{
    Impl& m = *m_impl;
    try {
        m.readAhead->Stop();
        m.readAhead->Release();
        m.Forget();
        if (!Resolve(options, error))
            return false;
        for (const FrameLayout layout : kFrameLayouts)
            m.own[layout].reset();  // of the old size
        m.passing.reset();
        m.MakeReadAhead();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

int AviFrameSource::ReadAheadDecoders() const { return m_impl->readAhead->Decoders(); }

DecodeDamage AviFrameSource::Damage() const { return m_impl->engine->Damage(); }


const PictureDescription& AviFrameSource::FirstPicture()
{
    Impl& m = *m_impl;
    if (!m.firstPicture)
        m.firstPicture = DescribePictures(1);
    return *m.firstPicture;
}

PictureDescription AviFrameSource::DescribePictures(uint32_t count)
{
    Impl& m = *m_impl;
    if (m.readAhead)
        m.readAhead->Stop();
    PictureDescription d;
    uint32_t progressive = 0, top = 0, bottom = 0;
    const uint32_t n = std::min(count, m.engine->Length());
    for (uint32_t i = 0; i < n; ++i) {
        FramePtr picture;
        if (!m.engine->FetchPicture(i, picture))
            continue;
        const AVFrame& f = *picture;
        if (d.pictures++ == 0) {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
            d.pixelFormat = desc ? desc->name : "";
            d.bitDepth = desc && desc->nb_components > 0 ? desc->comp[0].depth : 0;
            if (f.sample_aspect_ratio.num > 0 && f.sample_aspect_ratio.den > 0)
                av_reduce(&d.sarNum, &d.sarDen, f.sample_aspect_ratio.num, f.sample_aspect_ratio.den, 1 << 16);
        }
        (picture::FlaggedInterlaced(f) ? (picture::FlaggedTopFieldFirst(f) ? top : bottom) : progressive) += 1;
    }
    const bool says = CodecFlagsInterlacing(m.engine->CodecId());
    if (d.pictures == 0 || (!says && top + bottom == 0))
        d.fieldOrder = "unknown";
    else if (top == d.pictures)
        d.fieldOrder = "tff";
    else if (bottom == d.pictures)
        d.fieldOrder = "bff";
    else if (progressive == d.pictures)
        d.fieldOrder = "progressive";
    else
        d.fieldOrder = "mixed";
    return d;
}

}  // namespace media
