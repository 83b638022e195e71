// Where the index readers (the MP4 boxes, the Matroska block headers) read a file's bytes: the
// file itself, read at the places asked for and nowhere else, or bytes in memory (tests,
// fuzzing). Every read is bounded by the size the source states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace media::lavf {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `n` bytes at `offset` into `out`. False when they are not all there. Safe
    // to call from several threads at once.
    virtual bool ReadAt(uint64_t offset, void* out, size_t n) const = 0;
};

// `bytes`, which must outlive the source.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* out, size_t n) const override;

private:
    std::string_view m_bytes;
};

// The file at `path`, opened for reading scattered places: the kernel is told not to read
// ahead, so that a walk over headers brings little more than the headers into memory. Null
// when the file cannot be opened.
std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path);

}  // namespace media::lavf
