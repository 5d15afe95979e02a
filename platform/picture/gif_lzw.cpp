// The LZW data of a GIF frame (GIF89a appendix F) turned into palette indices.
//
// Every code's string is a run of the output already written: the previous
// string followed by the first character of the next one. So a code is kept as
// the start and length of that run, and decoding it is a copy from earlier in
// the output, eight bytes at a time, instead of a walk along its prefix chain.
// The prefix and suffix tables are kept as well: a damaged stream (a code beyond
// the next free one), when the quirks say to follow it, makes the runs
// meaningless until the next clear code, and its strings are then gathered along
// the chains as the format defines them.
//
// The decoder lives on the stack for one frame and every step is inlined, so
// its state stays in registers: every store into a byte table or the output
// would otherwise make the compiler reload all of it.
//
// Nothing here trusts the codes: the minimum code size (2..9, checked first)
// keeps the clear code at most 512 and the code size at most 12, so every code
// the masks produce is a valid index of the 4096-entry tables; a run is only
// read for a code defined since the last clear, and lies before the write
// position; strings are written only inside the frame's pixel count.
#include <endian.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/picture/gif_decoder.h"

namespace hs {

GifPixels::~GifPixels() { std::free(m_buffer); }

class GifLzw {
public:
    static constexpr int kMaxCodes = 4096;
    struct Tables {
        uint32_t start[kMaxCodes];  // where a code's string begins in the output
        uint16_t length[kMaxCodes];
        uint8_t suffix[kMaxCodes];
        int16_t prefix[kMaxCodes];
        uint8_t stack[kMaxCodes];
    };

    GifLzw(int minCodeSize, size_t pixels, GifDataSource& source, const GifQuirks& quirks, Tables& tables)
        : m_source(source),
          m_startAsAfterClear(!quirks.rootZeroBeforeFirstCode),
          m_minCodeSize(minCodeSize),
          m_clearCode(1 << minCodeSize),
          m_endCode(m_clearCode + 1),
          m_firstFree(m_clearCode + 2),
          m_total(pixels),
          m_suffix(tables.suffix),
          m_prefix(tables.prefix),
          m_stack(tables.stack),
          m_start(tables.start),
          m_length(tables.length) {
        Clear();
        // Before the first clear code the previous string is taken to be root 0,
        // which was never written: there are no runs to copy until then.
        m_damaged = !m_startAsAfterClear;
    }

    GifLzw(const GifLzw&) = delete;
    GifLzw& operator=(const GifLzw&) = delete;
    ~GifLzw() { std::free(m_out); }

    // Decodes up to the end code. Whether damaged codes are followed is a
    // parameter of the loop, so that neither loop asks.
    template <bool kFollowDamaged>
    [[gnu::always_inline]] GifDataEnd Run() {
        if (!Reserve(0)) return GifDataEnd::kOutOfMemory;
        std::memcpy(m_out, kRootPixels.data(), kRoots);
        for (int root = 0; root < m_clearCode; ++root) {
            m_start[root] = uint32_t(root);
            m_length[root] = 1;
        }
        if (m_startAsAfterClear) {
            const Step step = AfterClear<kFollowDamaged>();
            if (step != Step::kGoOn) return step == Step::kEnded ? GifDataEnd::kEndOfData : m_status;
        }
        for (;;) {
            int c = NextCode();
            // A code defined since the last clear, a root or a string: by far
            // the most common, and taken without asking which.
            if (c >= 0 && c < m_nextFree && !m_damaged && unsigned(c - m_clearCode) >= 2u) {
                if (!CopyDefined(c)) return m_status;
                continue;
            }
            if (c == kEndOfData || c == m_endCode) break;
            if (c < 0) return GifDataEnd::kInputEnded;  // the rows so far stay
            if (c == m_clearCode) {
                Clear();
                const Step step = AfterClear<kFollowDamaged>();
                if (step == Step::kEnded) break;
                if (step == Step::kStop) return m_status;
                continue;
            }
            // c < 4096 (12-bit mask); nextFree <= codeLimit <= 4096, and entries
            // are stored only below codeLimit, so each table index is in range.
            if (c > m_nextFree) {
                if (!kFollowDamaged) return GifDataEnd::kDamaged;
                m_damaged = true;
            }
            if (!m_damaged) {  // c == nextFree: the others took the first path
                if (!CopyString(c)) return m_status;
                continue;
            }
            if (!StackString(c)) return m_status;
        }
        return GifDataEnd::kEndOfData;
    }

    // Hands the pixels decoded to `out`.
    void Give(GifPixels& out) {
        std::free(out.m_buffer);
        out.m_buffer = m_out;
        out.m_offset = kRoots;
        out.m_count = m_filled;
        m_out = nullptr;
    }

private:
    static constexpr int kEndOfData = -1000;  // below every other answer of NextCode
    static constexpr int kInputEnded = -1;
    // Room after the last pixel for the copies' whole words.
    static constexpr size_t kSlack = 16;
    static constexpr size_t kFirstReserve = size_t(1) << 16;
    // The output starts with the pixel of every root (up to 512 with the
    // largest minimum code size; a root's pixel is its low byte), so that a
    // root is a run of one like any other string; the frame's pixels follow.
    static constexpr size_t kRoots = size_t(1) << kGifLargestMinCodeSize;
    static constexpr std::array<uint8_t, kRoots> kRootPixels = [] {
        std::array<uint8_t, kRoots> pixels{};
        for (size_t root = 0; root < kRoots; ++root) pixels[root] = uint8_t(root);
        return pixels;
    }();

    enum class Step { kGoOn, kEnded, kStop };

    // Back to the first code size with no codes defined.
    [[gnu::always_inline]] void Clear() {
        m_highWater = std::max(m_highWater, m_nextFree);
        m_codeSize = m_minCodeSize + 1;
        m_codeLimit = 1 << (m_minCodeSize + 1);
        m_nextFree = m_firstFree;
        m_damaged = false;
    }

    // The first code after a clear (or at the start): further clear codes are
    // passed over, and the code that follows is one pixel and the string the
    // next code extends.
    template <bool kFollowDamaged>
    [[gnu::always_inline]] Step AfterClear() {
        int c;
        do {
            c = NextCode();
        } while (c == m_clearCode);
        if (c == kEndOfData || c == m_endCode) return Step::kEnded;
        if (c < 0) {
            Stop(GifDataEnd::kInputEnded);
            return Step::kStop;
        }
        if (c >= m_nextFree) {  // not a root
            if (!kFollowDamaged) {
                Stop(GifDataEnd::kDamaged);
                return Step::kStop;
            }
            c = 0;
        }
        if (!Room(1)) return Step::kStop;
        m_oldCode = c;
        *Dst() = uint8_t(c);
        Advance(1);
        return Step::kGoOn;
    }

    // A code of the current size, kEndOfData at the empty sub-block, or
    // kInputEnded. Bits not yet used are kept lowest first: the bytes of the
    // piece are taken in eight at a time while they last. The next piece is
    // asked for only when a code needs its bits, so a damaged or cut sub-block
    // after the end code is never touched here.
    [[gnu::always_inline]] int NextCode() {
        while (m_bitCount < m_codeSize) {
            if (m_inEnd - m_in >= 8) {
                uint64_t word;
                std::memcpy(&word, m_in, 8);
                word = le64toh(word);
                m_bits |= word << m_bitCount;
                m_in += (63 - m_bitCount) >> 3;  // whole bytes that fit above the pending bits
                m_bitCount |= 56;                // m_bitCount < 16 here: the same as adding them
            } else if (m_in < m_inEnd) {
                m_bits |= uint64_t(*m_in++) << m_bitCount;
                m_bitCount += 8;
            } else {
                const uint8_t* piece = nullptr;
                const int length = m_source.NextPiece(piece);
                if (length < 0) return kInputEnded;
                if (length == 0) return kEndOfData;
                m_in = piece;
                m_inEnd = piece + length;
            }
        }
        const int code = int(m_bits & ((uint64_t(1) << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    // Room for `more` pixels after the written ones (and the slack after them),
    // never beyond the frame's pixel count; false when no memory is left. The
    // buffer grows with the output, so a frame whose data stops early costs
    // what it decodes, not its size.
    [[gnu::always_inline]] bool Reserve(size_t more) {
        const size_t want = kRoots + std::min(m_filled + more, m_total);
        if (m_out && want + kSlack <= m_capacity) return true;
        const Output grown = Grow({m_out, m_capacity}, want, kRoots + m_total);
        if (!grown.pixels) return false;
        m_out = grown.pixels;
        m_capacity = grown.capacity;
        return true;
    }

    // Out of line and by value, so that the decoder's own address never leaves
    // the inlined loop (which keeps its state out of memory).
    struct Output {
        uint8_t* pixels;
        size_t capacity;
    };
    [[gnu::noinline]] static Output Grow(Output now, size_t want, size_t total) {
        size_t capacity = std::max(now.capacity * 2, std::max(want, std::min(total, kFirstReserve)));
        capacity = std::min(capacity, total) + kSlack;
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(now.pixels, capacity));
        if (!grown) return {nullptr, 0};
        // The copies' words may read a few bytes past the output: never unset ones.
        std::memset(grown + now.capacity, 0, capacity - now.capacity);
        return {grown, capacity};
    }

    // Room for n pixels at the write position; false (m_status set) when the
    // frame has no more pixels (the string is then cut at its end) or no memory.
    [[gnu::always_inline]] bool Room(size_t n) {
        // The capacity never exceeds the roots, the frame's pixels and the slack.
        if (kRoots + m_filled + n + kSlack <= m_capacity) return true;
        if (m_filled + n > m_total) return Stop(GifDataEnd::kFrameFull);
        if (!Reserve(n)) return Stop(GifDataEnd::kOutOfMemory);
        return true;
    }

    // Defines the next free code as the previous code's string plus `root`
    // (the first character of the string just decoded, `code`), which is the
    // run of the previous string one longer (the two strings lie side by
    // side), and widens the code size once the table reaches its limit.
    [[gnu::always_inline]] void DefineCode(int root, int code) {
        if (m_nextFree < m_codeLimit) {
            m_suffix[m_nextFree] = uint8_t(root);
            m_prefix[m_nextFree] = int16_t(m_oldCode);
            m_start[m_nextFree] = m_prevStart;
            m_length[m_nextFree] = uint16_t(m_prevLength + 1);
            ++m_nextFree;
            m_oldCode = code;
        }
        if (m_nextFree >= m_codeLimit && m_codeSize < 12) {
            m_codeLimit <<= 1;
            ++m_codeSize;
        }
    }

    // The string just written, `n` long at the write position, becomes the
    // previous one.
    [[gnu::always_inline]] void Advance(size_t n) {
        m_prevStart = uint32_t(kRoots + m_filled);
        m_prevLength = uint32_t(n);
        m_filled += n;
    }

    // Where the next pixel goes.
    [[gnu::always_inline]] uint8_t* Dst() const { return m_out + kRoots + m_filled; }

    // A root or a string code below the next free one (its string lies wholly
    // before the write position). Up to a word it is one unaligned load and
    // store: every byte the string needs is read before the store, whatever
    // the distance between the two; longer strings lie a word or more back.
    [[gnu::always_inline]] bool CopyDefined(int c) {
        const size_t from = m_start[c];
        const size_t n = m_length[c];
        if (!Room(n)) return CutString(from, n);
        uint8_t* const dst = Dst();
        const uint8_t* const src = m_out + from;
        const uint8_t root = *src;
        uint64_t word;
        std::memcpy(&word, src, 8);
        std::memcpy(dst, &word, 8);
        for (size_t i = 8; i < n; i += 8) {
            std::memcpy(&word, src + i, 8);
            std::memcpy(dst + i, &word, 8);
        }
        DefineCode(root, c);
        Advance(n);
        return true;
    }

    // The code being defined right now (c == nextFree): the previous string
    // and its own first character, which is the previous run one longer,
    // overlapping the write position.
    [[gnu::always_inline]] bool CopyString(int c) {
        const size_t from = m_prevStart;
        const size_t n = m_prevLength + 1;
        if (!Room(n)) return CutString(from, n);
        const uint8_t root = m_out[from];
        CopyRun(Dst(), m_out + from, n);
        DefineCode(root, c);
        Advance(n);
        return true;
    }

    // Copies n bytes forward from `src` to `dst` (src < dst), byte by byte as to
    // their result: with the two less than a word apart, each byte copied may be
    // one just written. Whole words write up to 7 bytes past the end, into room
    // that Room keeps.
    [[gnu::always_inline]] static void CopyRun(uint8_t* dst, const uint8_t* src, size_t n) {
        if (size_t(dst - src) >= 8) {
            for (size_t i = 0; i < n; i += 8) {
                uint64_t word;
                std::memcpy(&word, src + i, 8);
                std::memcpy(dst + i, &word, 8);
            }
        } else {
            for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        }
    }

    // The string reaches past the frame's last pixel: what fits is written, and
    // decoding stops there.
    [[gnu::always_inline]] bool CutString(size_t from, size_t n) {
        if (m_status != GifDataEnd::kFrameFull) return false;
        const size_t fits = std::min(m_total - m_filled, n);
        if (!Reserve(fits)) return Stop(GifDataEnd::kOutOfMemory);
        uint8_t* const dst = Dst();
        for (size_t i = 0; i < fits; ++i) dst[i] = m_out[from + i];
        m_filled += fits;
        return false;
    }

    // Damaged streams: the string is gathered on the stack along the prefix
    // chain, last character first, and written out reversed.
    [[gnu::always_inline]] bool StackString(int c) {
        uint8_t* top = m_stack;
        uint8_t* const stackEnd = m_stack + kMaxCodes;
        int code = c;
        if (code >= m_nextFree) {
            // The code being defined right now (or, damaged, one beyond it): its
            // string is the previous one plus that string's first character.
            code = m_oldCode;
            *top++ = m_out[m_prevStart];  // that string's first character
        }
        // Prefixes are earlier codes, all below 4096. Damaged tables can chain
        // back into themselves; no real chain is longer than the stack.
        // Entries this frame never defined read as empty: suffix 0, prefix root 0.
        const int defined = std::max(m_highWater, m_nextFree);
        while (code >= m_firstFree) {
            if (top == stackEnd) return Stop(GifDataEnd::kDamaged);
            const bool known = code < defined;
            *top++ = known ? m_suffix[code] : 0;
            code = known ? m_prefix[code] : 0;
        }
        if (top == stackEnd) return Stop(GifDataEnd::kDamaged);
        *top++ = uint8_t(code);
        DefineCode(code, c);
        size_t n = size_t(top - m_stack);
        const bool fits = Room(n);
        if (!fits) {
            if (m_status != GifDataEnd::kFrameFull) return false;
            n = m_total - m_filled;
            if (n > 0 && !Reserve(n)) return Stop(GifDataEnd::kOutOfMemory);
        }
        uint8_t* dst = Dst();
        for (size_t i = 0; i < n; ++i) dst[i] = *--top;
        Advance(n);
        return fits;
    }

    // Always false, so that a step can end with it.
    [[gnu::always_inline]] bool Stop(GifDataEnd status) {
        m_status = status;
        return false;
    }

    GifDataSource& m_source;
    const bool m_startAsAfterClear;
    const int m_minCodeSize;
    const int m_clearCode;
    const int m_endCode;
    const int m_firstFree;
    const size_t m_total;  // the frame's pixels
    uint8_t* const m_suffix;
    int16_t* const m_prefix;
    uint8_t* const m_stack;
    uint32_t* const m_start;
    uint16_t* const m_length;

    uint8_t* m_out = nullptr;
    size_t m_capacity = 0;
    size_t m_filled = 0;

    int m_codeSize = 0;
    int m_codeLimit = 0;
    int m_nextFree = 0;
    int m_highWater = 0;  // codes below it were defined in this frame (up to the last clear)
    bool m_damaged = false;
    int m_oldCode = 0;
    uint32_t m_prevStart = 0;
    uint32_t m_prevLength = 0;
    GifDataEnd m_status = GifDataEnd::kEndOfData;

    uint64_t m_bits = 0;
    int m_bitCount = 0;
    const uint8_t* m_in = nullptr;
    const uint8_t* m_inEnd = nullptr;
};

GifDataEnd DecodeGifData(int minCodeSize, size_t pixelCount, GifDataSource& source, const GifQuirks& quirks,
                         GifPixels& out) {
    // Checked before anything else: see the top of this file.
    if (!GifMinCodeSizeAllowed(minCodeSize, quirks)) return GifDataEnd::kBadMinCodeSize;
    GifLzw::Tables tables;
    GifLzw decoder(minCodeSize, pixelCount, source, quirks, tables);
    const GifDataEnd end = quirks.followDamagedCodes ? decoder.Run<true>() : decoder.Run<false>();
    decoder.Give(out);
    return end;
}

}  // namespace hs
