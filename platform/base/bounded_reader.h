// A reader over bytes that came from outside (files, resources): every read
// can fail and says so, nothing is ever read past the end, and offsets and
// lengths are checked in subtraction form so that no sum can wrap.
#pragma once

#include <cstring>

#include "platform/base/types.h"

namespace hs {

// a * b into *out; false when the product does not fit.
inline bool CheckedMul(size_t a, size_t b, size_t* out) { return !__builtin_mul_overflow(a, b, out); }
inline bool CheckedAdd(size_t a, size_t b, size_t* out) { return !__builtin_add_overflow(a, b, out); }

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
inline bool RangeFits(size_t offset, size_t length, size_t size) {
    return offset <= size && length <= size - offset;
}

class BoundedReader {
public:
    BoundedReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Position() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_data; }

    bool Seek(size_t position) {
        if (position > m_size) return false;
        m_pos = position;
        return true;
    }
    bool Skip(size_t count) {
        if (count > Remaining()) return false;
        m_pos += count;
        return true;
    }
    bool Bytes(void* out, size_t count) {
        if (count > Remaining()) return false;
        if (count) std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }
    // Points at the next `count` bytes without copying them.
    const uint8_t* Span(size_t count) {
        if (count > Remaining()) return nullptr;
        const uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v) {
        uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = int32_t(u);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace hs
