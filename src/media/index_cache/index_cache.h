// The per-user cache of what index passes found, so that a file opened again is not read
// through again: entries under $XDG_CACHE_HOME/stillcutter/ (~/.cache/stillcutter/ without
// it), never beside the user's files, each under a key of the file's identity (device, inode,
// size, modification time, and a hash of its first and last MiB) and of what was indexed.
// An entry that does not match the file it is read for, or whose bytes are damaged, is not
// used; one that cannot be written costs only the cache. The folder is kept under a size: the
// entries used longest ago go first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media::cache {

// What makes a file the same file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t edgesHash = 0;  // of its first and last MiB

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`; nothing when it cannot be read.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The cache folder: $XDG_CACHE_HOME/stillcutter, or $HOME/.cache/stillcutter; "" when neither
// variable names a folder.
std::string CacheFolder();

// The total size the folder's entries are kept under.
inline constexpr int64_t kCacheLimit = int64_t{256} << 20;

// The entry of `what` (a name of what was indexed and how: a kind, a stream, a format version)
// for the file of `identity`: its payload, when there is a sound one. A hit marks the entry
// used now.
std::optional<std::vector<uint8_t>> ReadEntry(const FileIdentity& identity, std::string_view what,
                                              const std::string& folder = CacheFolder());
// Stores `payload` as that entry (written whole under a temporary name, then renamed), and
// then trims the folder to kCacheLimit. False when it could not be stored.
bool WriteEntry(const FileIdentity& identity, std::string_view what, const std::vector<uint8_t>& payload,
                const std::string& folder = CacheFolder(), int64_t limit = kCacheLimit);

}  // namespace media::cache
