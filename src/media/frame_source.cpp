#include "media/frame_source.h"

#include "media/analysis/frame_selector.h"

#include "media/decode/engine_fetch.h"
#include "media/decode/frame_engine.h"
#include "media/decode/keyframe_fetch.h"
#include "media/decode/read_ahead.h"
#include "media/picture_stages.h"
#include "media/resolved_picture.h"
#include "media/upright_conversion.h"
#include "media/colour/frame_converter.h"
#include "media/ffmpeg/colour_fields.h"
#include "pixels/frame_image.h"

#include <algorithm>
#include <cstring>
#include <exception>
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

}  // namespace

struct FrameSource::Impl {
    std::unique_ptr<decode::FrameEngine> engine;
    Fraction fileAspect;  // the sample aspect ratio the file states
    int fileTurns = 0;    // the display matrix's turns
    ColourFacts colour;   // what the file states of its colour
    HdrFacts hdr;
    // The options now set and what they make.
    ResolvedPicture picture;
    std::optional<PictureDescription> firstPicture;  // FirstPicture(), once asked for
    // Frames fetched without read-ahead: their pictures through the picture stages, converted
    // upright; pictures handed to a watch the same way, into a DIB of their own.
    std::unique_ptr<decode::PictureFetch> fetch;
    std::unique_ptr<UprightConversion> conversion;
    std::unique_ptr<UprightConversion> passingConversion;
    // Frames fetched without read-ahead, and frames turned into another layout, one image a
    // layout, made when first needed.
    PerLayout<std::unique_ptr<FrameImage>> own;
    std::unique_ptr<decode::ReadAhead> readAhead;
    // A run of keyframes (ReadKeyframes): its frames, the next one expected, and their fetch.
    struct KeyframeRun {
        bool active = false;
        std::vector<uint32_t> frames;
        size_t next = 0;
        std::unique_ptr<decode::PictureFetch> fetch;
    } keyRun;
    bool notKeyframe = false;  // the last fetch failed for that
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
            image = std::make_unique<FrameImage>(layout, picture.stillWidth, picture.stillHeight);
        return *image;
    }
    // The fetches and conversions for the options now set.
    void MakeFetches();

    void Forget()
    {
        haveLast = false;
        onHand.Fill(nullptr);
    }
    const uint8_t* Fetch(uint32_t index, FrameLayout layout);
    const FrameImage* FetchAnew(uint32_t index, FrameLayout layout);
    // The next frame of the keyframe run, decoded through its fetch and converted.
    const FrameImage* FetchKeyframe(uint32_t index, FrameLayout layout);
    void EndKeyframes()
    {
        if (keyRun.active)
            engine->EndKeyframes();
        keyRun = KeyframeRun{};
    }
    // Fetches frame `index`'s picture (watched, when a watch is set) and converts it into `out`.
    bool Decode(uint32_t index, FrameImage& out);
    // The watch of decoding for the fetch's watch.
    decode::DecodeWatch DecodeWatchFor();
    StreamForPictures StreamFacts(FrameSource& source) const;
};

FrameSource::FrameSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FrameSource::~FrameSource()
{
    // The read-ahead thread uses the engine: it goes first.
    m_impl->readAhead.reset();
}

std::unique_ptr<FrameSource> FrameSource::Open(VideoStream& stream, std::string* error, FrameSourceUse use,
                                               HdrMode hdr)
{
    try {
        return OpenSource(stream, error, use, hdr);
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return nullptr;
    }
}

std::unique_ptr<FrameSource> FrameSource::OpenSource(VideoStream& stream, std::string* error, FrameSourceUse use,
                                                     HdrMode hdr)
{
    const VideoFacts& facts = stream.Facts();
    decode::EngineSetup setup;
    setup.length = facts.frames;
    setup.width = facts.storedWidth;
    setup.height = facts.storedHeight;
    setup.batches = use == FrameSourceUse::Batches;
    std::string detail;
    auto packets = stream.OpenPackets(detail);
    auto engine = packets ? decode::FrameEngine::Open(std::move(packets), setup, detail) : nullptr;
    if (!engine) {
        SetError(error, detail);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->engine = std::move(engine);
    impl->fileAspect = facts.sampleAspect;
    impl->fileTurns = facts.turns;
    impl->colour = facts.colour;
    impl->hdr = facts.hdr;
    std::unique_ptr<FrameSource> source(new FrameSource(std::move(impl)));
    // No options but the HDR choice: nothing is decoded to resolve them.
    PictureOptions options;
    options.hdr = hdr;
    if (!ResolvePicture(options, source->m_impl->StreamFacts(*source), source->m_impl->picture, detail)) {
        SetError(error, detail);
        return nullptr;
    }
    source->m_impl->MakeFetches();
    return source;
}

StreamForPictures FrameSource::Impl::StreamFacts(FrameSource& source) const
{
    StreamForPictures s;
    s.width = engine->Width();
    s.height = engine->Height();
    s.codec = engine->CodecId();
    s.fileAspect = fileAspect;
    s.turns = fileTurns;
    s.colour = colour;
    s.hdr = hdr;
    s.firstPicture = [&source]() -> const PictureDescription& { return source.FirstPicture(); };
    s.firstPictureDeep = [this] {
        FramePtr first;
        return !engine->FetchPicture(0, first) || colour::FrameConverter::ConvertsAtSixteenBits(*first);
    };
    return s;
}

void FrameSource::Impl::MakeFetches()
{
    const uint32_t storedWidth = picture.options.squarePixels ? engine->Width() : 0;
    const int turns = picture.turns;
    const bool toSdr = picture.hdrToSdr;
    const double peak = picture.hdrPeak;
    StageContext context;
    context.codec = engine->CodecId();
    const decode::PictureFetchMaker fetchMaker = StageFetchMaker(picture.options, context);
    readAhead.reset();
    readAhead = std::make_unique<decode::ReadAhead>(
        *engine, ReadAheadBuffers(picture.stillWidth, picture.stillHeight, picture.layout),
        [storedWidth, turns, toSdr, peak] { return std::make_unique<UprightConversion>(storedWidth, turns, toSdr, peak); },
        picture.stillWidth,
        picture.stillHeight, fetchMaker);
    fetch = fetchMaker ? fetchMaker() : std::make_unique<decode::EngineFetch>();
    conversion = std::make_unique<UprightConversion>(storedWidth, turns, toSdr, peak);
    passingConversion = std::make_unique<UprightConversion>(storedWidth, turns, toSdr, peak);
}

// A frame that is not on hand: from the read-ahead when it is the one expected next, else
// decoded here (which ends the read-ahead: the engine is ours again).
const FrameImage* FrameSource::Impl::FetchAnew(uint32_t index, FrameLayout layout)
{
    if (keyRun.active) {
        if (keyRun.next < keyRun.frames.size() && keyRun.frames[keyRun.next] == index) {
            ++keyRun.next;
            return FetchKeyframe(index, layout);
        }
        EndKeyframes();
    }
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

const FrameImage* FrameSource::Impl::FetchKeyframe(uint32_t index, FrameLayout layout)
{
    FramePtr picture;
    if (!keyRun.fetch->Fetch(*engine, index, picture, error)) {
        notKeyframe = error == decode::kNotKeyframe;
        return nullptr;
    }
    FrameImage& image = Own(layout);
    if (!conversion->Convert(*picture, image, error))
        return nullptr;
    onHand[layout] = &image;
    return &image;
}

decode::DecodeWatch FrameSource::Impl::DecodeWatchFor()
{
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
                passing = std::make_unique<FrameImage>(FrameLayout::Dib, picture.stillWidth, picture.stillHeight);
            std::string ignored;  // a picture on the way that cannot be shown is passed by
            if (passingConversion->Convert(passed, *passing, ignored))
                watch->passing(frame, passing->Data());
        };
    }
    return decodeWatch;
}

bool FrameSource::Impl::Decode(uint32_t index, FrameImage& out)
{
    FramePtr fetched;
    std::optional<decode::DecodeWatch> decodeWatch;
    if (watch)
        decodeWatch = DecodeWatchFor();
    if (!fetch->Fetch(*engine, index, fetched, error, decodeWatch ? &*decodeWatch : nullptr))
        return false;
    return conversion->Convert(*fetched, out, error);
}

const uint8_t* FrameSource::Impl::Fetch(uint32_t index, FrameLayout layout)
{
    try {
        if (!haveLast || index != lastIndex) {
            Forget();
            notKeyframe = false;
            // 16-bit stills are made at 16 bits and shown at 8: the window sees what is written.
            if (!FetchAnew(index, picture.layout == FrameLayout::Rgb48 ? FrameLayout::Rgb48 : layout))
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

const uint8_t* FrameSource::GetFrame(uint32_t index) { return m_impl->Fetch(index, FrameLayout::Dib); }

const uint8_t* FrameSource::GetFrameRgb(uint32_t index) { return m_impl->Fetch(index, FrameLayout::Rgb); }

const uint8_t* FrameSource::GetStill(uint32_t index) { return m_impl->Fetch(index, m_impl->picture.layout); }

std::unique_ptr<FrameImage> FrameSource::TakeStill(uint32_t index, std::unique_ptr<FrameImage> spare)
{
    Impl& m = *m_impl;
    const FrameLayout layout = m.picture.layout;
    if (!GetStill(index))
        return nullptr;
    try {
        const FrameImage& still = *m.onHand[layout];
        std::unique_ptr<FrameImage> kept;
        if (&still == m.readAhead->Held()) {
            kept = m.readAhead->Keep(std::move(spare));
        } else {
            kept = std::move(spare);
            if (!kept || kept->Layout() != layout || kept->Width() != still.Width() ||
                kept->Height() != still.Height())
                kept = std::make_unique<FrameImage>(layout, still.Width(), still.Height());
            const size_t rowBytes = size_t{still.Width()} * pixels::PixelBytes(layout);
            for (uint32_t y = 0; y < still.Height(); ++y)
                std::memcpy(kept->Row(y), still.Row(y), rowBytes);
            kept->SetMarks(still.Marks());
        }
        m.Forget();
        return kept;
    } catch (const std::bad_alloc&) {
        m.error = "out of memory";
        return nullptr;
    }
}

pixels::PictureMarks FrameSource::Marks() const
{
    for (const FrameLayout layout : kFrameLayouts)
        if (m_impl->haveLast && m_impl->onHand[layout])
            return m_impl->onHand[layout]->Marks();
    return {};
}

const uint8_t* FrameSource::GetFrame(uint32_t index, const FetchWatch& watch)
{
    Impl& m = *m_impl;
    m.watch = &watch;
    m.abandoned = false;
    const uint8_t* dib = m.Fetch(index, FrameLayout::Dib);  // catches what the watch throws
    m.watch = nullptr;
    return dib;
}

bool FrameSource::Abandoned() const { return m_impl->abandoned; }

bool FrameSource::Continues(uint32_t index) const
{
    const Impl& m = *m_impl;
    if (m.haveLast && m.lastIndex == index)
        return true;  // on hand
    return !m.readAhead->Active() && m.engine->Continues(index);
}

std::optional<std::vector<uint32_t>> FrameSource::IndexKeyframes(uint32_t first, uint32_t last)
{
    Impl& m = *m_impl;
    m.readAhead->Stop();
    if (!m.engine->HasIndex())
        return std::nullopt;
    std::vector<uint32_t> frames;
    for (const decode::KeyframePlace& place : m.engine->PlaceKeyframes(first, last))
        frames.push_back(place.frame);
    return frames;
}

void FrameSource::ReadKeyframes(uint32_t first, uint32_t last)
{
    Impl& m = *m_impl;
    m.readAhead->Stop();
    m.readAhead->Release();
    m.EndKeyframes();
    std::vector<decode::KeyframePlace> places = m.engine->PlaceKeyframes(first, last);
    if (m.haveLast)
        m.Forget();  // the run's first frame is decoded as the run decodes it
    // Stages that need a frame's neighbours fetch it through them; pictures the container
    // stores are taken as they are; any other keyframe is decoded from its packet alone.
    StageContext context;
    context.codec = m.engine->CodecId();
    std::unique_ptr<decode::PictureFetch> below;
    if (const decode::PictureFetchMaker stages = StageFetchMaker(m.picture.options, context))
        below = stages();
    else if (m.engine->ReadsStored())
        below = std::make_unique<decode::EngineFetch>();
    m.keyRun.active = true;
    for (const decode::KeyframePlace& place : places)
        m.keyRun.frames.push_back(place.frame);
    m.keyRun.fetch = std::make_unique<decode::KeyframeFetch>(std::move(places), std::move(below));
}

bool FrameSource::NotKeyframe() const { return m_impl->notKeyframe; }

FrameSource::DecodeCounts FrameSource::Counts() const
{
    const decode::EngineStats& s = m_impl->engine->Stats();
    return {s.seeks, s.packets, s.sent, s.pictures};
}

void FrameSource::ReadAhead(uint32_t first, uint32_t last, FrameLayout layout, uint32_t step)
{
    if (last < first || step == 0) {
        m_impl->EndKeyframes();
        m_impl->readAhead->Stop();
        return;
    }
    ReadAhead(FrameRun::Every(first, last, step), layout);
}

void FrameSource::ReadAhead(const FrameRun& announced, FrameLayout layout)
{
    Impl& m = *m_impl;
    m.EndKeyframes();
    FrameRun run = announced.Below(m.engine->Length());
    // The first frame may be on hand already; the run starts after it.
    if (!run.Empty() && m.haveLast && m.lastIndex == run.Front())
        run = run.From(1);
    if (run.Empty()) {
        m.readAhead->Stop();
        return;
    }
    // Frames run ahead in the still's depth; the other depth's layouts are made from them.
    if (m.picture.layout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb48;
    else if (layout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb;
    m.readAhead->Start(run, layout);
}

bool FrameSource::ReadAheadChosen(const FrameRun& announced, FrameLayout layout,
                                  std::unique_ptr<analysis::FrameSelector> selector)
{
    Impl& m = *m_impl;
    m.EndKeyframes();
    const FrameRun run = announced.Below(m.engine->Length());
    // Every frame of the run is offered to the selector, the one on hand too: it is forgotten,
    // so that a chosen frame is always the read-ahead's.
    m.Forget();
    if (run.Empty() || !selector) {
        m.readAhead->Stop();
        return true;
    }
    if (m.picture.layout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb48;
    else if (layout == FrameLayout::Rgb48)
        layout = FrameLayout::Rgb;
    if (m.readAhead->Start(run, layout, std::move(selector)))
        return true;
    m.error = "no memory or thread to analyse the frames";
    return false;
}

std::optional<FrameSource::Choice> FrameSource::NextChosen(const std::function<bool(uint32_t analysed)>& keepWaiting)
{
    return m_impl->readAhead->NextChosen(keepWaiting);
}

const std::string& FrameSource::LastError() const { return m_impl->error; }

uint32_t FrameSource::StillWidth() const { return m_impl->picture.stillWidth; }
uint32_t FrameSource::StillHeight() const { return m_impl->picture.stillHeight; }
FrameLayout FrameSource::StillLayout() const { return m_impl->picture.layout; }
const PictureOptions& FrameSource::Options() const { return m_impl->picture.options; }
const std::vector<std::string>& FrameSource::PictureNotes() const { return m_impl->picture.notes; }
const std::optional<KeptHdr>& FrameSource::HdrKept() const { return m_impl->picture.keptHdr; }

bool FrameSource::SetPictureOptions(const PictureOptions& options, std::string& error)
{
    Impl& m = *m_impl;
    try {
        m.readAhead->Stop();
        m.readAhead->Release();
        m.EndKeyframes();
        m.Forget();
        if (!ResolvePicture(options, m.StreamFacts(*this), m.picture, error))
            return false;
        for (const FrameLayout layout : kFrameLayouts)
            m.own[layout].reset();  // of the old size
        m.passing.reset();
        m.MakeFetches();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

int FrameSource::ReadAheadDecoders() const { return m_impl->readAhead->Decoders(); }

DecodeDamage FrameSource::Damage() const { return m_impl->engine->Damage(); }

const ColourFacts& FrameSource::StreamColour() const { return m_impl->colour; }

const PictureDescription& FrameSource::FirstPicture()
{
    Impl& m = *m_impl;
    if (!m.firstPicture)
        m.firstPicture = DescribePictures(1);
    return *m.firstPicture;
}

PictureDescription FrameSource::DescribePictures(uint32_t count)
{
    Impl& m = *m_impl;
    if (m.readAhead)
        m.readAhead->Stop();
    return media::DescribePictures(*m.engine, count);
}

}  // namespace media
