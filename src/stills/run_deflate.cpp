#include "stills/run_deflate.h"

#include "stills/zlib_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <vector>

namespace stills {

namespace {

// Input bytes a block: its symbols and their Huffman codes are made block by block.
constexpr size_t kBlockBytes = 256 * 1024;
constexpr int kLiteralCodes = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
constexpr int kDistanceCodes = 30;
constexpr int kMaxCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;
constexpr int kEndOfBlock = 256;
constexpr int kMinRun = 3;
constexpr int kMaxRun = 258;

// The length code of every match length from 3 to 258, its extra bits and their value.
struct LengthCode {
    uint16_t symbol;
    uint8_t extraBits;
    uint16_t extra;
};

const std::array<LengthCode, kMaxRun + 1>& LengthCodes()
{
    static const std::array<LengthCode, kMaxRun + 1> table = [] {
        std::array<LengthCode, kMaxRun + 1> t{};
        static constexpr uint16_t kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? kMaxRun : std::min(kMaxRun, kBase[code] + (1 << kExtra[code]) - 1);
            for (int length = kBase[code]; length <= last; ++length)
                if (code == 28 || length < kMaxRun)
                    t[static_cast<size_t>(length)] = {static_cast<uint16_t>(257 + code), kExtra[code],
                                                      static_cast<uint16_t>(length - kBase[code])};
        }
        t[kMaxRun] = {285, 0, 0};
        return t;
    }();
    return table;
}

// Bits written least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_out(out) {}
    void Put(uint32_t bits, int count)
    {
        m_buffer |= uint64_t{bits} << m_count;
        m_count += count;
        if (m_count >= 32) {
            const uint32_t low = static_cast<uint32_t>(m_buffer);  // little-endian, as deflate packs
            std::memcpy(m_out, &low, 4);
            m_out += 4;
            m_buffer >>= 32;
            m_count -= 32;
        }
    }
    // Writes the bits left, padded with zeros to a whole byte; returns the end.
    uint8_t* Finish()
    {
        while (m_count > 0) {
            *m_out++ = static_cast<uint8_t>(m_buffer);
            m_buffer >>= 8;
            m_count -= 8;
        }
        m_count = 0;
        return m_out;
    }

private:
    uint8_t* m_out;
    uint64_t m_buffer = 0;
    int m_count = 0;
};

// Code lengths of at most `limit` bits for `freq` (symbols of frequency 0 get none); at least
// two symbols get a code, so that the code is complete.
void HuffmanLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths)
{
    std::fill(lengths, lengths + n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i] > 0)
            used.push_back(i);
    for (int i = 0; used.size() < 2 && i < n; ++i)
        if (freq[i] == 0)
            used.push_back(i);  // a code it never uses: inflaters want complete codes
    std::sort(used.begin(), used.end());
    // Huffman's tree over the used symbols: nodes 0..m-1 the leaves, then the inner nodes.
    const size_t m = used.size();
    std::vector<uint64_t> weight(2 * m);
    std::vector<int> parent(2 * m, -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (size_t i = 0; i < m; ++i) {
        weight[i] = std::max<uint32_t>(freq[used[i]], 1);
        queue.push({weight[i], static_cast<int>(i)});
    }
    int next = static_cast<int>(m);
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        weight[static_cast<size_t>(next)] = a.first + b.first;
        parent[static_cast<size_t>(a.second)] = next;
        parent[static_cast<size_t>(b.second)] = next;
        queue.push({a.first + b.first, next});
        ++next;
    }
    // Each leaf's depth, then the counts of each length brought within the limit (the way of
    // JPEG's Annex K.3: the code stays complete), and the lengths dealt out again, the
    // shortest to the most frequent symbols.
    // (A depth is below the number of symbols; the limit is reached long before.)
    std::vector<int> count(m + 1 > 64 ? m + 1 : 64, 0);
    for (size_t i = 0; i < m; ++i) {
        int depth = 0;
        for (int node = static_cast<int>(i); parent[static_cast<size_t>(node)] >= 0; node = parent[static_cast<size_t>(node)])
            ++depth;
        ++count[static_cast<size_t>(std::max(depth, 1))];
    }
    for (int i = static_cast<int>(count.size()) - 1; i > limit; --i) {
        while (count[static_cast<size_t>(i)] > 0) {
            int j = i - 2;
            while (count[static_cast<size_t>(j)] == 0)
                --j;
            count[static_cast<size_t>(i)] -= 2;
            count[static_cast<size_t>(i - 1)] += 1;
            count[static_cast<size_t>(j + 1)] += 2;
            count[static_cast<size_t>(j)] -= 1;
        }
    }
    std::vector<int> byFrequency(used);
    std::stable_sort(byFrequency.begin(), byFrequency.end(),
                     [&](int a, int b) { return freq[a] > freq[b]; });
    size_t at = 0;
    for (int length = 1; length <= limit; ++length)
        for (int k = 0; k < count[static_cast<size_t>(length)]; ++k)
            lengths[byFrequency[at++]] = static_cast<uint8_t>(length);
}

// The canonical codes of `lengths`, bit-reversed for the least-significant-first writer.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes)
{
    int count[kMaxCodeLength + 1] = {};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    int nextCode[kMaxCodeLength + 2] = {};
    for (int bits = 1, code = 0; bits <= kMaxCodeLength; ++bits) {
        code = (code + count[bits - 1]) << 1;
        nextCode[bits] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int length = lengths[i];
        if (length == 0) {
            codes[i] = 0;
            continue;
        }
        uint32_t code = static_cast<uint32_t>(nextCode[length]++), reversed = 0;
        for (int b = 0; b < length; ++b)
            reversed |= ((code >> b) & 1u) << (length - 1 - b);
        codes[i] = static_cast<uint16_t>(reversed);
    }
}

struct Symbol {
    uint16_t code;    // 0-255 a literal, 257-285 a run's length code
    uint16_t length;  // a run's length (3 to 258)
};

// One block: its symbols' codes, the header that describes them, the symbols.
void WriteBlock(std::span<const Symbol> symbols, bool last, BitWriter& bits)
{
    const auto& lengthCodes = LengthCodes();
    uint32_t freq[kLiteralCodes] = {};
    for (const Symbol& s : symbols)
        ++freq[s.code];
    freq[kEndOfBlock] = 1;
    uint8_t litLengths[kLiteralCodes];
    HuffmanLengths(freq, kLiteralCodes, kMaxCodeLength, litLengths);
    uint16_t litCodes[kLiteralCodes];
    CanonicalCodes(litLengths, kLiteralCodes, litCodes);
    // Every match is at distance 1 (code 0): one code of one bit.
    uint8_t distLengths[kDistanceCodes] = {1};

    int hlit = kLiteralCodes;
    while (hlit > 257 && litLengths[hlit - 1] == 0)
        --hlit;
    const int hdist = 1;
    // The code lengths of both alphabets, run-length coded with 16, 17 and 18.
    std::vector<uint8_t> all(litLengths, litLengths + hlit);
    all.insert(all.end(), distLengths, distLengths + hdist);
    struct LengthSymbol {
        uint8_t symbol, extra;
    };
    std::vector<LengthSymbol> coded;
    for (size_t i = 0; i < all.size();) {
        const uint8_t value = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == value)
            ++run;
        size_t left = run;
        if (value == 0) {
            while (left >= 11) {
                const size_t take = std::min<size_t>(left, 138);
                coded.push_back({18, static_cast<uint8_t>(take - 11)});
                left -= take;
            }
            if (left >= 3) {
                coded.push_back({17, static_cast<uint8_t>(left - 3)});
                left = 0;
            }
        } else {
            coded.push_back({value, 0});
            --left;
            while (left >= 3) {
                const size_t take = std::min<size_t>(left, 6);
                coded.push_back({16, static_cast<uint8_t>(take - 3)});
                left -= take;
            }
        }
        for (; left > 0; --left)
            coded.push_back({value, 0});
        i += run;
    }
    uint32_t clFreq[19] = {};
    for (const LengthSymbol& c : coded)
        ++clFreq[c.symbol];
    uint8_t clLengths[19];
    HuffmanLengths(clFreq, 19, kMaxCodeLengthCodeLength, clLengths);
    uint16_t clCodes[19];
    CanonicalCodes(clLengths, 19, clCodes);
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = 19;
    while (hclen > 4 && clLengths[kOrder[hclen - 1]] == 0)
        --hclen;

    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2);  // dynamic Huffman codes
    bits.Put(static_cast<uint32_t>(hlit - 257), 5);
    bits.Put(static_cast<uint32_t>(hdist - 1), 5);
    bits.Put(static_cast<uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        bits.Put(clLengths[kOrder[i]], 3);
    for (const LengthSymbol& c : coded) {
        bits.Put(clCodes[c.symbol], clLengths[c.symbol]);
        if (c.symbol == 16)
            bits.Put(c.extra, 2);
        else if (c.symbol == 17)
            bits.Put(c.extra, 3);
        else if (c.symbol == 18)
            bits.Put(c.extra, 7);
    }
    for (const Symbol& s : symbols) {
        bits.Put(litCodes[s.code], litLengths[s.code]);
        if (s.code > kEndOfBlock) {
            // The length code's extra bits, then distance 1's code.
            const LengthCode& lc = lengthCodes[s.length];
            bits.Put(lc.extra, lc.extraBits);
            bits.Put(0, 1);
        }
    }
    bits.Put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
}

}  // namespace

std::span<const uint8_t> CompressRuns(std::span<const uint8_t> data, ScratchBuffer& into)
{
    const auto& lengthCodes = LengthCodes();
    // The worst case: every byte a literal of 15 bits, and a block header of under 300 bytes
    // a block; the zlib header and checksum.
    const size_t blocks = data.size() / kBlockBytes + 1;
    const size_t most = data.size() * 2 + blocks * 320 + 16;
    uint8_t* out = into.Reserve(most);
    if (!out)
        return {};
    out[0] = 0x78;  // deflate, 32 KB window
    out[1] = 0x01;  // no dictionary, the fastest level: (0x78 << 8 | 0x01) % 31 == 0
    BitWriter bits(out + 2);
    // A block's symbols: each takes one input byte at least, so a block's fit.
    thread_local std::vector<Symbol> blockSymbols;
    std::vector<Symbol>& symbols = blockSymbols;
    if (symbols.size() < kBlockBytes)
        symbols.resize(kBlockBytes);
    const uint8_t* p = data.data();
    const size_t n = data.size();
    size_t i = 0;
    do {
        const size_t end = std::min(n, i + kBlockBytes);
        Symbol* next = symbols.data();
        while (i < end) {
            if (i > 0 && p[i] == p[i - 1]) {
                const uint8_t value = p[i];
                const size_t longest = std::min<size_t>(kMaxRun, n - i);
                size_t run = 1;
                // Eight bytes at a time: the first that differs ends the run.
                const uint64_t pattern = value * 0x0101010101010101ull;
                while (run + 8 <= longest) {
                    uint64_t word;
                    std::memcpy(&word, p + i + run, 8);
                    if (const uint64_t differ = word ^ pattern; differ != 0) {
                        run += static_cast<size_t>(__builtin_ctzll(differ)) / 8;  // little-endian
                        goto counted;
                    }
                    run += 8;
                }
                while (run < longest && p[i + run] == value)
                    ++run;
            counted:
                if (run >= kMinRun) {
                    *next++ = {lengthCodes[run].symbol, static_cast<uint16_t>(run)};
                    i += run;
                    continue;
                }
            }
            *next++ = {p[i], 0};
            ++i;
        }
        WriteBlock({symbols.data(), static_cast<size_t>(next - symbols.data())}, i >= n, bits);
    } while (i < n);
    uint8_t* tail = bits.Finish();
    const uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
    for (int k = 3; k >= 0; --k)
        *tail++ = static_cast<uint8_t>(adler >> (8 * k));
    return {out, static_cast<size_t>(tail - out)};
}

std::span<const uint8_t> CompressImageRows(std::span<const uint8_t> rows, int bitsPerSample, int searchLevel,
                                           ScratchBuffer& runs, ScratchBuffer& searched)
{
    if (bitsPerSample > 8)
        return CompressZlib(rows, searchLevel, searched);
    std::span<const uint8_t> stream = CompressRuns(rows, runs);
    if (!stream.empty() && stream.size() > rows.size() / 100 * kRunsLeaveAtMostPercent) {
        const std::span<const uint8_t> other = CompressZlib(rows, searchLevel, searched);
        if (!other.empty() && other.size() < stream.size())
            stream = other;
    }
    return stream;
}

}  // namespace stills
