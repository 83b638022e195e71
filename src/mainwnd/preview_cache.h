// The window's cache of decoded pictures, at the preview box's size: frames seen a moment ago
// and the frames before one stepped back to come back without a decode. Least recently used
// pictures go first once the pictures' bytes would pass the budget. Not thread-safe: the
// frame fetcher's thread alone uses it.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

class PreviewCache {
public:
    // About 256 MB: some 220 pictures of a 1080p video at the box's size, a whole GOP of 250
    // frames of a 720 x 480 one.
    static constexpr size_t kDefaultBudget = size_t{256} << 20;

    explicit PreviewCache(size_t budget = kDefaultBudget) : m_budget(budget) {}

    // The picture of frame `index`, made the most recently used; null when not cached.
    QImage Find(uint32_t index);
    bool Contains(uint32_t index) const { return m_entries.count(index) != 0; }
    // Keeps `picture` as frame `index`'s, replacing an older one, and drops the least recently
    // used pictures until the budget holds. A picture larger than the whole budget is not kept.
    void Insert(uint32_t index, const QImage& picture);
    void Clear();

    size_t Bytes() const { return m_bytes; }
    size_t Budget() const { return m_budget; }
    size_t Count() const { return m_entries.size(); }

private:
    struct Entry {
        QImage picture;
        std::list<uint32_t>::iterator use;  // its place in m_uses
    };
    void Drop(uint32_t index);

    size_t m_budget;
    size_t m_bytes = 0;
    std::unordered_map<uint32_t, Entry> m_entries;
    std::list<uint32_t> m_uses;  // most recently used first
};
