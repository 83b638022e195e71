// What the decoders of one stream could not decode cleanly: chunks they concealed damage in (a
// picture came out, patched up) and chunks they rejected or gave no picture for, each counted
// once however often it is decoded and by however many decoders, and the codec's own reason
// of the last failure. Shared by the decoders of one stream; safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace media::decode {

// A summary of the record.
struct DecodeDamage {
    uint64_t concealed = 0;
    uint64_t lost = 0;
    std::string reason;
};

class DamageRecord {
public:
    // Counts chunk `chunk` as concealed or lost; a non-empty `reason` becomes the last reason.
    void Add(int64_t chunk, bool concealed, const std::string& reason = {});
    DecodeDamage Summary() const;

private:
    mutable std::mutex m_mutex;  // guards the three below
    std::set<int64_t> m_concealed;
    std::set<int64_t> m_lost;
    std::string m_reason;
};

}  // namespace media::decode
