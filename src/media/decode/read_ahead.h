// Decoding ahead of the caller for an announced run of frames: a thread of its own decodes
// the run's frames (first ... last, every step-th of them, or a list) from the engine, going on
// through the frames between or seeking where a keyframe is nearer, as the engine decides for
// each, and each decoded picture is converted into one of a
// small ring of reused images, so that decoding and colour conversion overlap with whatever the
// caller does with each frame.
//
// Who converts a picture: the caller, as it comes to each frame, so that the worker spends its
// time on decoding, which no other thread can share. When the caller falls behind and the ring
// is full (the worker has no image for its next picture), the worker converts the newest
// picture the caller has not reached instead of waiting, and after the last picture it helps
// with those still left. So the conversion goes to whichever side would otherwise be idle:
// a caller that writes slower than frames are decoded finds them converted, and one that would
// wait for a slow decoder takes the conversion off the decoding thread. Both sides use the
// same conversion code, so the bytes are the same.
//
// Two decoders: a decoder without frame threads (MJPEG, FFV1, padded raw video in FFmpeg 5; a
// batch's decoder of any codec on two cores) keeps one core busy at most. For a run of such a stream that does not reorder pictures and whose index
// lists keyframes close together (every chunk, for intra-only codecs), a second engine of the
// same stream is opened, and the run is cut at keyframes into short blocks (of eight frames at
// least where each frame is made from its neighbours too, which both decoders decode at the
// edges of their blocks). The first decoder
// takes block after block; the second takes the next block only while the caller has found its
// next frame not ready (the run is bound by decoding): when one decoder keeps up, a third busy
// thread on two cores would only take time from the caller. Each seeks over the blocks the
// other took; frames reach the caller in order all the same. The ring then spans two blocks,
// so that both decoders always have room; its size stays fixed whatever the run's length.
//
// Threads: Start, Take, Stop and Release run on the caller's thread. While the workers run each
// alone uses its engine; Stop joins them, after which the caller may use the engine again. The
// mutex guards the ring (m_free, m_ready, the slots' states), m_expected and the flags; the
// workers wait on m_spaceFree for a free image within the window, the second decoder on
// m_blockWanted for the caller to have waited, the caller on m_frameReady for a frame. The image handed to the caller (m_held), the caller's conversion, the ring's
// layout and m_last belong to the caller's thread; a slot's picture and image belong to the
// side that claimed its conversion until it is marked converted. A picture is let go of on the
// thread of the worker that decoded it.
#pragma once

#include "media/analysis/frame_selector.h"
#include "media/decode/frame_choice.h"
#include "media/decode/frame_engine.h"
#include "media/decode/frame_run.h"
#include "media/decode/picture_conversion.h"
#include "media/decode/picture_fetch.h"
#include "pixels/frame_image.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace media::decode {

using pixels::FrameImage;
using pixels::FrameLayout;

class ReadAhead {
public:
    // `buffers` images of `width` x `height` are made at the first Start and kept for the runs
    // that follow in the same layout. `conversion` makes what turns a picture into an image,
    // one for each thread that converts; `fetch` (optional) what fetches a frame's picture, one
    // for each decoder. `slots` is where the places of the frames decoded and not yet taken
    // come from (the process's default resource unless a test rations it).
    ReadAhead(FrameEngine& engine, size_t buffers, const ConversionMaker& conversion, uint32_t width,
              uint32_t height, const PictureFetchMaker& fetch = {},
              std::pmr::memory_resource* slots = std::pmr::get_default_resource());
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops a run under way and starts decoding the frames of `run` (not empty) in `layout`, in
    // order (each decoder goes on through the frames between, or seeks where a keyframe is
    // nearer). False when there is no memory or thread for it; frames are then fetched as they
    // are asked for.
    bool Start(const FrameRun& run, FrameLayout layout);
    // Start for `first` ... `last` (last >= first), every `step`-th frame of it: first,
    // first + step, ...
    bool Start(uint32_t first, uint32_t last, FrameLayout layout, uint32_t step = 1);
    // Start for the frames of `run` that `selector` chooses: one decoder offers it every frame
    // of the run in order, and converts only the pictures it chooses (it keeps references to
    // them until then). NextChosen tells the caller which frame comes next.
    bool Start(const FrameRun& run, FrameLayout layout, std::unique_ptr<analysis::FrameSelector> selector);
    // Of a run that a selector chooses from: waits until the selector has chosen the next frame
    // (or a frame failed to decode or to be analysed), makes it Expected() and says which it is
    // and why it was chosen; nothing once the run is over. While it waits, `keepWaiting` (when
    // given) is asked a few times a second with the frame the selector was offered last; false
    // ends the run, and nothing is returned.
    using Choice = FrameChoice;
    std::optional<Choice> NextChosen(const std::function<bool(uint32_t offered)>& keepWaiting = {});
    // Ends the run: the worker stops and is joined. The image last handed out stays valid
    // until the next Take or Release.
    void Stop();
    // Gives back the image last handed out.
    void Release();
    // The image last handed out, for the caller to keep: `spare` (an image of the ring's layout
    // and size, or null for a new one) takes its place in the ring, so that the caller's frame
    // moves on without its pixels being copied. Null when none is held. Throws std::bad_alloc
    // when a new image is needed and there is no memory (nothing changes then).
    std::unique_ptr<FrameImage> Keep(std::unique_ptr<FrameImage> spare);
    // The image last handed out (null when none is held).
    const FrameImage* Held() const { return m_held.get(); }

    bool Active() const { return m_active; }
    uint32_t Expected() const { return m_expected; }
    // The decoders of the run under way or last run: 1, or 2 for a split run.
    int Decoders() const { return m_workers; }

    // Waits for the frame Expected() and hands it out (null when it could not be produced,
    // `error` then says why); the run ends after its last frame. A worker that finds no memory for a
    // frame (its place among the frames ready, or its error's text) fails that frame with
    // "out of memory" and ends the run there: the frames ready before it are handed out as
    // usual, that one fails, and the run is over (frames are then fetched as they are asked
    // for).
    const FrameImage* Take(std::string& error);

private:
    enum class State { Decoded, Converting, Done };
    struct Slot {
        std::unique_ptr<FrameImage> image;
        FramePtr picture;  // until converted
        uint32_t index = 0;
        int worker = 0;    // whose engine decoded it
        State state = State::Done;
        bool ok = false;
        bool outOfMemory = false;  // failed for lack of memory (`error` may say nothing)
        std::string error;
        Choice choice;  // a chosen frame's reason and measures
    };
    static constexpr int kMaxWorkers = 2;
    struct Worker {
        FrameEngine* engine = nullptr;
        std::unique_ptr<PictureConversion> conversion;  // the worker's thread
        std::unique_ptr<PictureFetch> fetch;            // the worker's thread; null: the engine's
        std::vector<FramePtr> spent;    // guarded by m_mutex: its pictures the caller converted
        bool done = false;              // guarded by m_mutex
        uint64_t waitsSeen = 0;         // guarded by m_mutex: m_callerWaits when it last looked
        // Guarded by m_mutex: the frame it found no memory to hand over, which ended the run
        // (its picture let go of, its image the ring's).
        std::optional<Slot> lost;
        std::thread thread;
    };
    // Cuts m_run's frames first ... last into blocks for two decoders (their first frames,
    // ascending, into m_blocks, each block holding a frame of the run); false when the run is
    // to be decoded by one.
    bool PlanBlocks(FrameLayout layout);
    void Run(int worker);
    // Worker of a split run: the next block to decode (its index in m_blocks), or none when the
    // run is over or stopped. The second decoder waits until the caller has waited for a frame.
    std::optional<size_t> NextBlock(int worker);
    // Worker: decodes the run's frame at `position` into a slot once it has an image for it
    // within the window; false when the run is stopped.
    bool DecodeOne(int worker, uint64_t position);
    void MakeRing(FrameLayout layout, size_t images);
    // Converts the slot's picture into its image (the slot is claimed); sets ok and error.
    // Never throws.
    static void Convert(PictureConversion& conversion, Slot& slot);
    // Worker: decodes the slot's frame into its picture; sets ok and error. Never throws.
    void Fetch(int worker, Slot& slot);
    // Worker: `slot`, for which there was no memory, becomes the worker's lost frame, and the
    // run stops there.
    void Lose(int worker, Slot&& slot);
    // `m_mutex` held: the lost frame of the worker that lost frame `index`, or null.
    std::optional<Slot>* LostFrame(uint32_t index);
    bool AnyLost() const;
    // Worker: lets go of its pictures that the caller has converted.
    void DropSpent(int worker);
    // Worker, `lock` held on m_mutex: converts the newest slot of its own still Decoded (the
    // lock released meanwhile); false when there is none.
    bool ConvertNewestPending(int worker, std::unique_lock<std::mutex>& lock);
    bool AllDone() const;
    // Worker of a run a selector chooses from: offers it the run's frames and hands over what
    // it chooses; false when the run is stopped or ended on a failed frame.
    void RunChoosing(int worker);
    // Worker, its frames decoded: converts the pictures the caller has not reached, lets go of
    // those it converted, and says it is done.
    void EndWorker(int worker);
    // Worker: puts `slot` (a chosen picture, or a failed frame) into the ring once it has an
    // image for it; false when the run is stopped.
    bool HandOver(int worker, Slot&& slot);

    FrameEngine& m_engine;
    std::unique_ptr<FrameEngine> m_second;  // opened for the first split run, kept
    bool m_secondFailed = false;
    size_t m_buffers;
    uint32_t m_width, m_height;  // the images'
    std::unique_ptr<FrameImage> m_held;  // caller's thread: the frame last handed out
    std::unique_ptr<PictureConversion> m_callerConversion;  // caller's thread
    std::vector<uint32_t> m_blocks;      // a split run's blocks, by their first frames
    uint32_t m_reach = 0;                // the fetch's: frames decoded on either side of each
    int m_workers = 1;

    std::mutex m_mutex;
    std::condition_variable m_spaceFree;   // the workers wait: an image came free, or stop
    std::condition_variable m_frameReady;  // the caller waits: a frame is ready, or the end
    std::condition_variable m_blockWanted; // the second decoder waits: the caller waited, or stop
    size_t m_nextBlock = 0;                // guarded by m_mutex: the first block no one took
    uint64_t m_callerWaits = 0;            // guarded by m_mutex: Takes that found no frame ready
    std::vector<std::unique_ptr<FrameImage>> m_free;  // guarded by m_mutex
    // Guarded by m_mutex; by frame; a map keeps each slot in place while it is converted and
    // others come and go.
    std::pmr::map<uint32_t, Slot> m_ready;
    bool m_stop = false;               // guarded by m_mutex
    uint32_t m_expected = 0;           // guarded by m_mutex (read without it on the caller's)
    uint64_t m_expectedAt = 0;         // guarded by m_mutex: m_expected's position in the run
    size_t m_window = 0;               // frames of the run from m_expected on that may hold an image

    size_t m_ring = 0;    // caller's thread: images made, in m_layout
    FrameLayout m_layout = FrameLayout::Dib;
    bool m_active = false;  // caller's thread
    uint32_t m_last = 0;
    FrameRun m_run;  // set before the workers start, read-only while they run
    // The selector of a run it chooses from (null for others); its worker's alone while it runs.
    std::unique_ptr<analysis::FrameSelector> m_selector;
    bool m_choosing = false;  // caller's thread: the run under way or last run is a selector's
    std::atomic<uint32_t> m_offered{0};  // the frame the selector was offered last
    Worker m_worker[kMaxWorkers];  // last: their threads are joined before the rest goes
};

}  // namespace media::decode
