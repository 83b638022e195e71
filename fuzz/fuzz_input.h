// Reading values off the front of a fuzz input, for targets that take their own structure
// from the bytes (a codec, sizes, flags): each read takes what is left, and an input that runs
// out gives zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Left() const { return m_size; }

    template <typename T>
    T Take()
    {
        T value{};
        const size_t n = m_size < sizeof value ? m_size : sizeof value;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }

    // Up to `n` bytes.
    std::string Bytes(size_t n)
    {
        if (n > m_size)
            n = m_size;
        std::string out(reinterpret_cast<const char*>(m_data), n);
        m_data += n;
        m_size -= n;
        return out;
    }

    // Bytes up to the next NUL (dropped) or the end.
    std::string UntilNul()
    {
        size_t n = 0;
        while (n < m_size && m_data[n] != 0)
            ++n;
        std::string out(reinterpret_cast<const char*>(m_data), n);
        const size_t used = n < m_size ? n + 1 : n;
        m_data += used;
        m_size -= used;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};
