// A walk over the payload of one video stream of a file whose container cuts the stream into
// units (transport packets, program stream PES packets): the stream's bytes in file order,
// piece by piece, each piece with the unit it lies in, and the time stamps of the PES headers
// on the way. A walk that goes to a unit a walk from the start passed through gives from there
// on the very same pieces: the container's rules (which packets count, where headers end) are
// applied to each unit alone, never from what came before it.
#pragma once

#include "media/es/pes_header.h"
#include "media/es/picture_finder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace media::es {

struct PayloadPiece {
    int64_t es = 0;  // the stream offset of data[0]
    UnitPlace unit;  // the unit it lies in
    std::span<const uint8_t> data;  // valid until the next Next or Seek
    // A PES header ended just before data[0]: its time stamps (kNoTime where it has none).
    bool pesStart = false;
    int64_t pts = kNoTime;
    int64_t dts = kNoTime;
};

class PayloadWalker {
public:
    virtual ~PayloadWalker() = default;

    // Goes to `unit`, a place a walk from the start passed: the next piece is that unit's.
    // False when the file cannot be read there.
    virtual bool Seek(const UnitPlace& unit) = 0;
    // The next piece. False at the end of the file, with `error` empty, or on a read error.
    virtual bool Next(PayloadPiece& piece, std::string& error) = 0;
    // How far into the file the walk has come, in bytes.
    virtual int64_t Position() const = 0;
    // The file's size in bytes.
    virtual int64_t Size() const = 0;
    // Whether the file ended inside a unit (cut short): its payload there is lost.
    virtual bool EndedInsideUnit() const = 0;
};

// Opens a new walk over the same stream of the same file, at its start. Null, with `error`
// set, when the file cannot be opened.
using WalkerMaker = std::function<std::unique_ptr<PayloadWalker>(std::string& error)>;

}  // namespace media::es
