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
    BoundedReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Data() const { return data_; }

    bool Seek(size_t position) {
        if (position > size_) return false;
        pos_ = position;
        return true;
    }
    bool Skip(size_t count) {
        if (count > Remaining()) return false;
        pos_ += count;
        return true;
    }
    bool Bytes(void* out, size_t count) {
        if (count > Remaining()) return false;
        if (count) std::memcpy(out, data_ + pos_, count);
        pos_ += count;
        return true;
    }
    // Points at the next `count` bytes without copying them.
    const uint8_t* Span(size_t count) {
        if (count > Remaining()) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += count;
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
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace hs
