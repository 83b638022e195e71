/*
 * An LRU cache: a map from frame index to picture and to that index's node in a use list, most
 * recent first, so Find and Insert reorder or evict in constant time while m_bytes keeps the kept
 * pictures' total.
 */
#include "mainwnd/preview_cache.h"

namespace {

size_t BytesOf(const QImage& picture) { return size_t(picture.sizeInBytes()); }

}  // namespace

QImage PreviewCache::Find(uint32_t index)
{
    const auto it = m_entries.find(index);
    if (it == m_entries.end())
        return {};
    // splice moves the node without invalidating the iterator stored in the entry.
    m_uses.splice(m_uses.begin(), m_uses, it->second.use);
    return it->second.picture;
}

void PreviewCache::Insert(uint32_t index, const QImage& picture)
{
    // Dropping first keeps a replaced picture's bytes from being counted twice.
    Drop(index);
    const size_t bytes = BytesOf(picture);
    if (picture.isNull() || bytes > m_budget)
        return;
    while (m_bytes + bytes > m_budget && !m_uses.empty())
        Drop(m_uses.back());
    m_uses.push_front(index);
    m_entries.emplace(index, Entry{picture, m_uses.begin()});
    m_bytes += bytes;
}

void PreviewCache::Clear()
{
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
}

void PreviewCache::Drop(uint32_t index)
{
    const auto it = m_entries.find(index);
    if (it == m_entries.end())
        return;
    m_bytes -= BytesOf(it->second.picture);
    m_uses.erase(it->second.use);
    m_entries.erase(it);
}
