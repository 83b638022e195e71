/*
 * Keeps damaged chunk numbers in two sets under one mutex, so repeated reports of a chunk count
 * once; the summary gives both set sizes and the last reason.
 */
#include "media/decode/damage_record.h"

namespace media::decode {

void DamageRecord::Add(int64_t chunk, bool concealed, const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    (concealed ? m_concealed : m_lost).insert(chunk);
    if (!reason.empty())
        m_reason = reason;
}

DecodeDamage DamageRecord::Summary() const
{
    std::lock_guard lock(m_mutex);
    return {m_concealed.size(), m_lost.size(), m_reason};
}

}  // namespace media::decode
