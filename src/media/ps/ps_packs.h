// MPEG program streams (ISO/IEC 13818-1 2.5, and MPEG-1 system streams, ISO/IEC 11172-1): packs
// (a pack header, a system header now and then) of PES packets, each a stream's payload with its
// length. DVDs (VOB), camcorders (.mod, .tod) and .mpg files are written so. The walk over one
// video stream's payload (payload_walker.h): its units are the stream's PES packets.
#pragma once

#include "media/es/file_reader.h"
#include "media/es/payload_walker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace media::ps {

// What a unit at a place in a program stream is, from its first bytes (`got` of them).
struct PsUnit {
    enum class Kind { Pack, End, Pes, NotAUnit };
    Kind kind = Kind::NotAUnit;
    uint8_t id = 0;
    size_t size = 0;  // its bytes, header included (0 when `got` is too short to say)
};
PsUnit ReadUnit(const uint8_t* b, size_t got);

// Reads the units one after another, finding them again after bytes that are none (a damaged
// or cut file): at a place that begins no unit, the next 00 00 01 that begins one.
class UnitReader {
public:
    explicit UnitReader(std::unique_ptr<es::FileReader> file) : m_file(std::move(file)) {}

    void Seek(int64_t pos) { m_file->Seek(pos); }
    int64_t Position() const { return m_file->Position(); }
    int64_t Size() const { return m_file->Size(); }
    // The next unit: its kind, its bytes (all of them, fewer where the file ends inside it:
    // EndedInsideUnit), where it starts. False at the end (error empty) or on a read error.
    bool Next(PsUnit& unit, const uint8_t*& bytes, size_t& size, int64_t& pos, std::string& error);
    bool EndedInsideUnit() const { return m_cut; }

private:
    std::unique_ptr<es::FileReader> m_file;
    bool m_cut = false;
};

// The walk over the payload of the PES packets of stream `id`.
class PsWalker final : public es::PayloadWalker {
public:
    PsWalker(std::unique_ptr<es::FileReader> file, uint8_t id) : m_units(std::move(file)), m_id(id) {}

    bool Seek(const es::UnitPlace& unit) override;
    bool Next(es::PayloadPiece& piece, std::string& error) override;
    int64_t Position() const override { return m_units.Position(); }
    int64_t Size() const override { return m_units.Size(); }
    bool EndedInsideUnit() const override { return m_units.EndedInsideUnit(); }

private:
    UnitReader m_units;
    uint8_t m_id;
    int64_t m_es = 0;
};

}  // namespace media::ps
