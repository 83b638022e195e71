#include "media/decode/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

namespace media::decode {

namespace {

// A split run's blocks: at least this many frames (a block starts at a keyframe), so that each
// decoder seeks at most every other frame...
constexpr uint32_t kMinBlock = 2;
// ...and at most this many, so that the ring, which spans two blocks, stays small. Streams
// whose keyframes lie further apart are decoded by one decoder.
constexpr uint32_t kMaxBlock = 16;
// Where each frame is made from frames around it too (a fetch of some reach: deinterlacing),
// a block's decoder decodes the frames within that reach before its first frame and after its
// last one, which the other decoder decodes as well: blocks of at least this many frames a
// frame of reach keep that to a quarter more decoding (blocks of 2 decoded nearly twice as much).
constexpr uint32_t kBlockPerReach = 8;
// The memory a split run's ring may take: streams of pictures so large that two blocks of them
// would take more are decoded by one decoder.
constexpr uint64_t kMaxSplitRingBytes = uint64_t{1} << 30;

// What a frame failed for when there was no memory for it.
constexpr const char* kOutOfMemory = "out of memory";

}  // namespace

ReadAhead::ReadAhead(FrameEngine& engine, size_t buffers, const ConversionMaker& conversion, uint32_t width,
                     uint32_t height, const PictureFetchMaker& fetch, std::pmr::memory_resource* slots)
    : m_engine(engine), m_buffers(buffers < 2 ? 2 : buffers), m_width(width), m_height(height),
      m_callerConversion(conversion()), m_ready(slots)
{
    m_worker[0].engine = &m_engine;
    for (Worker& w : m_worker) {
        w.conversion = conversion();
        if (fetch)
            w.fetch = fetch();
    }
    m_reach = m_worker[0].fetch ? m_worker[0].fetch->Reach() : 0;
}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::MakeRing(FrameLayout layout, size_t images)
{
    if (m_ring > 0 && m_layout != layout) {
        // A ring of the other layout goes (the workers are joined, so all of it but the image
        // held is in m_free; that one is dropped when it comes back).
        m_free.clear();
        m_ring = 0;
    }
    m_layout = layout;
    // Reused from run to run: newly touched memory is slow, reused memory is not.
    for (; m_ring < images; ++m_ring)
        m_free.push_back(std::make_unique<FrameImage>(layout, m_width, m_height));
}

bool ReadAhead::PlanBlocks(FrameLayout layout)
{
    m_blocks.clear();
    const uint32_t first = m_run.Front(), last = m_run.Back();
    // Streams whose decoder has frame threads keep them; so do those that reorder pictures, whose
    // blocks could not start at their keyframes. The file's index says where keyframes are.
    // Stored pictures cost no decoding at all.
    const uint32_t minBlock = std::max(kMinBlock, kBlockPerReach * m_reach);
    if (m_engine.Reorders() || m_engine.FrameThreaded() || m_engine.ReadsStored() ||
        !m_engine.HasIndex() || minBlock > kMaxBlock ||
        last - first < 2 * minBlock || std::thread::hardware_concurrency() < 2)
        return false;
    // Blocks start at keyframes: each decoder then starts every block of its own from a seek
    // that lands where it begins.
    const std::vector<int64_t>& keys = m_engine.Keyframes();
    m_blocks.push_back(first);
    for (auto it = std::upper_bound(keys.begin(), keys.end(), int64_t{first});
         it != keys.end() && *it <= int64_t{last}; ++it) {
        const uint32_t key = static_cast<uint32_t>(*it);
        if (key - m_blocks.back() >= minBlock)
            m_blocks.push_back(key);
    }
    uint32_t longest = 0;
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const uint32_t end = b + 1 < m_blocks.size() ? m_blocks[b + 1] : last + 1;
        longest = std::max(longest, end - m_blocks[b]);
    }
    if (m_blocks.size() < 2 || longest > kMaxBlock) {
        m_blocks.clear();
        return false;
    }
    // A block that holds no frame of the run (between a list's frames far apart, or a long
    // step's) is nobody's work: the block before it reaches over it. The first block begins with
    // the run's first frame.
    std::vector<uint32_t> kept;
    uint64_t most = 0;  // frames of the run in a block
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const uint64_t end = b + 1 < m_blocks.size() ? m_run.PositionOf(m_blocks[b + 1]) : m_run.Size();
        const uint64_t frames = end - m_run.PositionOf(m_blocks[b]);
        if (frames > 0) {
            kept.push_back(m_blocks[b]);
            most = std::max(most, frames);
        }
    }
    m_blocks.swap(kept);
    if (m_blocks.size() < 2) {
        m_blocks.clear();
        return false;
    }
    // Two blocks in hand at once, the caller's image and the one it is waited for.
    m_window = std::max(m_buffers, static_cast<size_t>(2 * most + 2));
    const uint64_t picture = uint64_t{m_width} * m_height * pixels::PixelBytes(layout);
    if (picture > 0 && m_window > kMaxSplitRingBytes / picture) {
        m_blocks.clear();
        return false;
    }
    return true;
}

bool ReadAhead::Start(uint32_t first, uint32_t last, FrameLayout layout, uint32_t step)
{
    return Start(FrameRun::Every(first, last, step), layout);
}

bool ReadAhead::Start(const FrameRun& run, FrameLayout layout)
{
    return Start(run, layout, nullptr);
}

bool ReadAhead::Start(const FrameRun& run, FrameLayout layout, std::unique_ptr<analysis::FrameSelector> selector)
{
    Stop();
    if (run.Empty())
        return false;
    m_run = run;
    // One decoder offers a selector the frames in order: what it chooses depends on the frames
    // before.
    m_choosing = selector != nullptr;
    m_selector = std::move(selector);
    try {
        m_workers = 1;
        m_window = m_buffers;
        if (!m_choosing && PlanBlocks(layout)) {
            if (!m_second && !m_secondFailed) {
                std::string error;
                m_second = m_engine.OpenSibling(error);
                m_secondFailed = !m_second;
            }
            if (m_second) {
                m_workers = 2;
                m_worker[1].engine = m_second.get();
            }
        }
        if (m_workers == 1)
            m_window = m_buffers;
        MakeRing(layout, m_window);
        m_stop = false;
        m_expected = m_run.Front();
        m_expectedAt = 0;
        m_last = m_run.Back();
        m_nextBlock = 0;
        m_callerWaits = 0;
        for (int w = 0; w < m_workers; ++w) {
            m_worker[w].done = false;
            m_worker[w].waitsSeen = 0;
            m_worker[w].engine->SetSeekShortJumps(m_workers > 1);
        }
        for (int w = 0; w < m_workers; ++w)
            m_worker[w].thread = std::thread(m_choosing ? &ReadAhead::RunChoosing : &ReadAhead::Run, this, w);
    } catch (const std::exception&) {
        // No memory or no thread: frames are then fetched one by one as they are asked for.
        Stop();
        m_selector.reset();
        m_free.clear();
        m_ring = 0;
        return false;
    }
    m_active = true;
    return true;
}

void ReadAhead::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_spaceFree.notify_all();
    m_blockWanted.notify_all();
    for (Worker& w : m_worker) {
        if (w.thread.joinable())
            w.thread.join();
        if (w.engine)
            w.engine->SetSeekShortJumps(false);
        w.spent.clear();
        if (w.lost) {
            m_free.push_back(std::move(w.lost->image));
            w.lost.reset();
        }
    }
    for (auto& [index, slot] : m_ready)
        m_free.push_back(std::move(slot.image));
    m_ready.clear();
    m_active = false;
}

void ReadAhead::Release()
{
    if (!m_held)
        return;
    if (m_held->Layout() != m_layout) {
        m_held.reset();  // of a ring that has been made anew since
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(m_held));
    }
    m_spaceFree.notify_all();
}

std::unique_ptr<FrameImage> ReadAhead::Keep(std::unique_ptr<FrameImage> spare)
{
    if (!m_held)
        return nullptr;
    if (m_held->Layout() == m_layout) {
        const uint32_t w = m_held->Width(), h = m_held->Height();
        if (!spare || spare->Layout() != m_layout || spare->Width() != w || spare->Height() != h)
            spare = std::make_unique<FrameImage>(m_layout, w, h);
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(spare));
        }
        m_spaceFree.notify_all();
    }
    return std::move(m_held);
}

namespace {

// Runs `step` for `slot`, what it throws made the slot's failure: for lack of memory, or with
// the exception's text (and where even the text takes memory there is none left).
template <typename Slot, typename Step>
void Attempt(Slot& slot, const Step& step) noexcept
{
    try {
        step();
    } catch (const std::bad_alloc&) {
        slot.ok = false;
        slot.outOfMemory = true;
    } catch (const std::exception& e) {
        slot.ok = false;
        try {
            slot.error = e.what();
        } catch (const std::exception&) {
            slot.outOfMemory = true;
        }
    }
}

}  // namespace

void ReadAhead::Convert(PictureConversion& conversion, Slot& slot)
{
    Attempt(slot, [&] { slot.ok = conversion.Convert(*slot.picture, *slot.image, slot.error); });
}

void ReadAhead::Fetch(int worker, Slot& slot)
{
    FrameEngine& engine = *m_worker[worker].engine;
    PictureFetch* fetch = m_worker[worker].fetch.get();
    Attempt(slot, [&] {
        if (fetch) {
            slot.ok = fetch->Fetch(engine, slot.index, slot.picture, slot.error);
        } else {
            slot.ok = engine.FetchPicture(slot.index, slot.picture);
            if (!slot.ok)
                slot.error = engine.LastError();
        }
    });
}

void ReadAhead::Lose(int worker, Slot&& slot)
{
    slot.ok = false;
    slot.outOfMemory = true;
    slot.state = State::Done;
    FramePtr picture = std::move(slot.picture);  // let go of on this thread, after the lock
    {
        std::lock_guard lock(m_mutex);
        m_worker[worker].lost.emplace(std::move(slot));
        m_stop = true;
    }
    m_spaceFree.notify_all();
    m_blockWanted.notify_all();
    m_frameReady.notify_all();
}

std::optional<ReadAhead::Slot>* ReadAhead::LostFrame(uint32_t index)
{
    for (Worker& w : m_worker)
        if (w.lost && w.lost->index == index)
            return &w.lost;
    return nullptr;
}

bool ReadAhead::AnyLost() const
{
    for (const Worker& w : m_worker)
        if (w.lost)
            return true;
    return false;
}

void ReadAhead::DropSpent(int worker)
{
    std::vector<FramePtr> spent;
    {
        std::lock_guard lock(m_mutex);
        spent.swap(m_worker[worker].spent);
    }
    // Dropped here, outside the lock: on the thread that decoded them, as all the other
    // references of its decoder's pictures are (which keeps libavcodec's reference counts,
    // which sanitizers cannot follow into the library, to one thread of ours).
}

bool ReadAhead::AllDone() const
{
    for (int w = 0; w < m_workers; ++w)
        if (!m_worker[w].done)
            return false;
    return true;
}

const FrameImage* ReadAhead::Take(std::string& error)
{
    Release();
    Slot slot;
    bool ended = false;  // the run ends with this frame
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] {
            const auto it = m_ready.find(m_expected);
            return it == m_ready.end() ? AllDone() : it->second.state != State::Converting;
        };
        if (!ready()) {
            // Decoding is behind: a second decoder, if the run has one, takes the next block.
            ++m_callerWaits;
            m_blockWanted.notify_all();
            m_frameReady.wait(lock, ready);
        }
        const auto it = m_ready.find(m_expected);
        if (it != m_ready.end()) {
            Slot& front = it->second;
            if (front.state == State::Decoded) {
                // Converted here while the workers decode on (they only add other slots, which
                // leaves this one in place).
                front.state = State::Converting;
                lock.unlock();
                Convert(*m_callerConversion, front);
                lock.lock();
                front.state = State::Done;
                m_worker[front.worker].spent.push_back(std::move(front.picture));
            }
            slot = std::move(front);
            m_ready.erase(it);
        } else if (std::optional<Slot>* lost = LostFrame(m_expected)) {
            // The frame a worker had no memory for: it fails, and the run ends with it.
            slot = std::move(**lost);
            lost->reset();
            ended = true;
        } else {
            // The workers ended before this frame: stopped for lack of memory, or gone early.
            const bool cutShort = AnyLost();
            lock.unlock();
            error = cutShort ? kOutOfMemory : "read-ahead ended early";
            Stop();
            return nullptr;
        }
        // The window moves on (past the last frame the run ends, and nothing is expected). A
        // selector's next frame is known when NextChosen says it.
        if (!m_choosing && m_expectedAt + 1 < m_run.Size())
            m_expected = m_run[++m_expectedAt];
    }
    m_spaceFree.notify_all();
    m_held = std::move(slot.image);
    if ((!m_choosing && slot.index >= m_last) || ended)
        Stop();  // the run is complete, or cut short; the workers have finished
    if (!slot.ok) {
        error = slot.outOfMemory ? kOutOfMemory : slot.error;
        return nullptr;
    }
    return m_held.get();
}

std::optional<ReadAhead::Choice> ReadAhead::NextChosen(const std::function<bool(uint32_t offered)>& keepWaiting)
{
    if (!m_active || !m_choosing)
        return std::nullopt;
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return !m_ready.empty() || AllDone() || AnyLost(); };
        while (!ready()) {
            if (!keepWaiting) {
                m_frameReady.wait(lock, ready);
                break;
            }
            if (m_frameReady.wait_for(lock, std::chrono::milliseconds(100), ready))
                break;
            lock.unlock();
            if (!keepWaiting(m_offered.load(std::memory_order_relaxed))) {
                Stop();
                return std::nullopt;
            }
            lock.lock();
        }
        if (!m_ready.empty()) {
            const Slot& next = m_ready.begin()->second;
            m_expected = next.index;
            Choice choice = next.choice;
            choice.index = next.index;
            return choice;
        }
        for (const Worker& w : m_worker)
            if (w.lost) {
                m_expected = w.lost->index;
                return Choice{w.lost->index, {}, {}, {}};
            }
    }
    Stop();  // the selector has chosen all it will
    return std::nullopt;
}

bool ReadAhead::HandOver(int worker, Slot&& slot)
{
    {
        std::unique_lock lock(m_mutex);
        // No image for it: the caller is behind. Rather than wait, convert a picture it has not
        // reached yet.
        while (!m_stop && m_free.empty()) {
            if (!ConvertNewestPending(worker, lock))
                m_spaceFree.wait(lock);
        }
        if (m_stop)
            return false;
        slot.image = std::move(m_free.back());
        m_free.pop_back();
    }
    const uint32_t index = slot.index;
    try {
        std::lock_guard lock(m_mutex);
        m_ready.emplace(index, std::move(slot));
    } catch (const std::exception&) {
        Lose(worker, std::move(slot));
        return false;
    }
    m_frameReady.notify_one();
    return true;
}

void ReadAhead::RunChoosing(int worker)
{
    std::vector<analysis::Chosen> chosen;
    bool over = false;  // stopped, or ended on a frame that failed
    // Hands over what the selector chose, in its order (ascending).
    const auto handChosen = [&] {
        for (analysis::Chosen& c : chosen) {
            if (over)
                break;
            Slot slot;
            slot.index = c.index;
            slot.worker = worker;
            slot.picture = std::move(c.picture);
            slot.ok = slot.picture != nullptr;
            slot.state = slot.ok ? State::Decoded : State::Done;
            slot.choice = {c.index, std::string(c.reason), c.score, c.change};
            over = !HandOver(worker, std::move(slot));
        }
        chosen.clear();
    };
    const auto finish = [&] {
        // Its frames held go to the caller; one it had no memory to choose is lost with the run.
        Slot unchosen;
        Attempt(unchosen, [&] { m_selector->Finish(chosen); });
        handChosen();
    };
    for (uint64_t p = 0; p < m_run.Size() && !over; ++p) {
        DropSpent(worker);
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
        }
        Slot frame;
        frame.index = m_run[p];
        frame.worker = worker;
        m_offered.store(frame.index, std::memory_order_relaxed);
        Fetch(worker, frame);
        if (frame.ok) {
            std::string why;
            Attempt(frame, [&] {
                if (!m_selector->Offer(frame.index, *frame.picture, chosen, why)) {
                    frame.ok = false;
                    frame.error = "the picture cannot be analysed: " + why;
                }
            });
        }
        frame.picture.reset();  // the selector holds what it may choose
        if (frame.ok) {
            handChosen();
            continue;
        }
        // The frames chosen before it come first; then it fails, and the run ends with it.
        finish();
        frame.state = State::Done;
        if (!over)
            HandOver(worker, std::move(frame));
        over = true;
    }
    if (!over)
        finish();
    m_selector.reset();  // the pictures it held are let go of on this thread
    EndWorker(worker);
}

bool ReadAhead::ConvertNewestPending(int worker, std::unique_lock<std::mutex>& lock)
{
    auto pending = std::find_if(m_ready.rbegin(), m_ready.rend(), [worker](const auto& entry) {
        return entry.second.state == State::Decoded && entry.second.worker == worker;
    });
    if (pending == m_ready.rend())
        return false;
    Slot& slot = pending->second;  // stays in place: the caller only takes the expected frame
    slot.state = State::Converting;
    lock.unlock();
    Convert(*m_worker[worker].conversion, slot);
    FramePtr picture;  // let go of after the lock, on this thread
    lock.lock();
    picture = std::move(slot.picture);
    slot.state = State::Done;
    lock.unlock();
    m_frameReady.notify_one();
    picture.reset();
    lock.lock();
    return true;
}

bool ReadAhead::DecodeOne(int worker, uint64_t position)
{
    const uint32_t index = m_run[position];
    DropSpent(worker);
    std::unique_ptr<FrameImage> image;
    {
        std::unique_lock lock(m_mutex);
        // No image for the next picture, or it lies past the window: the caller is behind.
        // Rather than wait, convert a picture it has not reached yet.
        while (!m_stop && (m_free.empty() || position >= m_expectedAt + m_window)) {
            if (!ConvertNewestPending(worker, lock))
                m_spaceFree.wait(lock);
        }
        if (m_stop)
            return false;
        // The image given back last: the one most likely still in a cache.
        image = std::move(m_free.back());
        m_free.pop_back();
    }
    Slot fresh;
    fresh.index = index;
    fresh.worker = worker;
    fresh.image = std::move(image);
    Fetch(worker, fresh);
    // Decoded pictures are left to the caller, which converts each as it comes to it: the
    // decoder, which no other thread can share, goes straight on to the next one.
    fresh.state = fresh.ok ? State::Decoded : State::Done;

    try {
        std::lock_guard lock(m_mutex);
        // A failed emplace leaves `fresh` as it was (its node is allocated before it is moved in).
        m_ready.emplace(index, std::move(fresh));
    } catch (const std::exception&) {
        // No memory for the frame's place among those ready: it fails for that, and the run
        // stops here instead of the program.
        Lose(worker, std::move(fresh));
        return false;
    }
    m_frameReady.notify_one();
    return true;
}

std::optional<size_t> ReadAhead::NextBlock(int worker)
{
    std::unique_lock lock(m_mutex);
    if (worker != 0) {
        Worker& w = m_worker[worker];
        m_blockWanted.wait(lock, [this, &w] {
            return m_stop || m_nextBlock >= m_blocks.size() || m_callerWaits > w.waitsSeen;
        });
        w.waitsSeen = m_callerWaits;
    }
    if (m_stop || m_nextBlock >= m_blocks.size())
        return std::nullopt;
    const size_t block = m_nextBlock++;
    if (m_nextBlock >= m_blocks.size())
        m_blockWanted.notify_all();  // nothing left for the second decoder to wait for
    return block;
}

void ReadAhead::Run(int worker)
{
    bool stopped = false;
    if (m_workers == 1) {
        for (uint64_t p = 0; p < m_run.Size() && !stopped; ++p)
            stopped = !DecodeOne(worker, p);
    } else {
        while (!stopped) {
            const std::optional<size_t> b = NextBlock(worker);
            if (!b)
                break;
            // The run's frames in the block.
            const uint64_t from = m_run.PositionOf(m_blocks[*b]);
            const uint64_t to = *b + 1 < m_blocks.size() ? m_run.PositionOf(m_blocks[*b + 1]) : m_run.Size();
            for (uint64_t p = from; p < to && !stopped; ++p)
                stopped = !DecodeOne(worker, p);
        }
    }
    EndWorker(worker);
}

void ReadAhead::EndWorker(int worker)
{
    {
        // Nothing more to decode: help with the pictures the caller has not reached.
        std::unique_lock lock(m_mutex);
        while (!m_stop && ConvertNewestPending(worker, lock)) {
        }
    }
    DropSpent(worker);
    {
        std::lock_guard lock(m_mutex);
        m_worker[worker].done = true;
    }
    m_frameReady.notify_one();
}

}  // namespace media::decode
