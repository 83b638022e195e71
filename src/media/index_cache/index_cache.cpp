#include "media/index_cache/index_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media::cache {

namespace {

constexpr char kMagic[8] = {'S', 'C', 'I', 'D', 'X', '0', '0', '1'};
constexpr size_t kEdge = 1 << 20;
constexpr const char* kSuffix = ".idx";

// 64-bit FNV-1a: enough to tell entries and damage apart, not a defence against anyone.
uint64_t Hash(const void* data, size_t size, uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Reads the whole of `n` bytes at `offset`.
bool ReadAt(int fd, void* out, size_t n, int64_t offset)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t rc = ::pread(fd, p, n, offset);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        p += rc;
        n -= static_cast<size_t>(rc);
        offset += rc;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// What an entry's header holds, hashed: the identity and what was indexed.
uint64_t KeyOf(const FileIdentity& id, std::string_view what)
{
    uint64_t h = Hash(&id.device, sizeof id.device);
    h = Hash(&id.inode, sizeof id.inode, h);
    h = Hash(&id.size, sizeof id.size, h);
    h = Hash(&id.modifiedNs, sizeof id.modifiedNs, h);
    h = Hash(&id.edgesHash, sizeof id.edgesHash, h);
    return Hash(what.data(), what.size(), h);
}

std::string EntryPath(const std::string& folder, uint64_t key)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
    return folder + "/" + name + kSuffix;
}

void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t GetU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Removes the entries used longest ago until the folder's entries take at most `limit`.
void Trim(const std::string& folder, int64_t limit)
{
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        int64_t size;
    };
    std::vector<Entry> entries;
    int64_t total = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != kSuffix)
            continue;
        const int64_t size = static_cast<int64_t>(e.file_size(ec));
        if (ec)
            continue;
        entries.push_back({e.path(), e.last_write_time(ec), size});
        total += size;
    }
    if (total <= limit)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : entries) {
        if (total <= limit * 3 / 4)
            break;
        if (fs::remove(e.path, ec))
            total -= e.size;
    }
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    std::vector<uint8_t> edge(std::min<int64_t>(kEdge, id.size));
    if (!edge.empty() && !ReadAt(fd.get(), edge.data(), edge.size(), 0))
        return std::nullopt;
    uint64_t h = Hash(edge.data(), edge.size());
    const int64_t tailAt = std::max<int64_t>(0, id.size - static_cast<int64_t>(kEdge));
    if (!edge.empty() && !ReadAt(fd.get(), edge.data(), edge.size(), tailAt))
        return std::nullopt;
    id.edgesHash = Hash(edge.data(), edge.size(), h);
    return id;
}

std::string CacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/stillcutter";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/stillcutter";
    return {};
}

std::optional<std::vector<uint8_t>> ReadEntry(const FileIdentity& identity, std::string_view what,
                                              const std::string& folder)
{
    if (folder.empty())
        return std::nullopt;
    const uint64_t key = KeyOf(identity, what);
    const std::string path = EntryPath(folder, key);
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size < 40)
        return std::nullopt;
    // Magic, key, payload size, payload, hash of the payload.
    uint8_t head[24];
    if (!ReadAt(fd.get(), head, sizeof head, 0) || std::memcmp(head, kMagic, 8) != 0 || GetU64(head + 8) != key)
        return std::nullopt;
    const uint64_t size = GetU64(head + 16);
    if (size != static_cast<uint64_t>(st.st_size) - 32)
        return std::nullopt;
    std::vector<uint8_t> payload(size);
    uint8_t tail[8];
    if ((size > 0 && !ReadAt(fd.get(), payload.data(), size, 24)) ||
        !ReadAt(fd.get(), tail, 8, 24 + static_cast<int64_t>(size)) ||
        GetU64(tail) != Hash(payload.data(), payload.size()))
        return std::nullopt;
    ::futimens(fd.get(), nullptr);  // used now: trimmed last
    return payload;
}

bool WriteEntry(const FileIdentity& identity, std::string_view what, const std::vector<uint8_t>& payload,
                const std::string& folder, int64_t limit)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const uint64_t key = KeyOf(identity, what);
    const std::string path = EntryPath(folder, key);
    std::vector<uint8_t> bytes(kMagic, kMagic + 8);
    PutU64(bytes, key);
    PutU64(bytes, payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    PutU64(bytes, Hash(payload.data(), payload.size()));
    std::string temporary = path + ".XXXXXX";
    const Fd fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t rc = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(rc);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    Trim(folder, limit);
    return true;
}

}  // namespace media::cache
