/*
 * Two byte streams with the same calls: PxIOFile passes them to the C library, PxMemFile works on
 * a heap buffer through a 32-bit position. A null handle or buffer means closed, and reads and
 * writes then transfer nothing. Each object has a flag that decides whether Close, which the
 * destructor also runs, releases the resource. In memory, writes ask Alloc for room before
 * copying; m_Position may pass m_Size, but m_Size never passes m_Edge.
 */
#include "image/px_file.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

PxFile::~PxFile() = default;

bool PxFile::PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }

// ---------------------------------------------------------------- PxIOFile

PxIOFile::PxIOFile(FILE* fp) : m_fp(fp), m_bCloseFile(fp == nullptr) {}

PxIOFile::PxIOFile(const PxIOFile&) = default;
PxIOFile& PxIOFile::operator=(const PxIOFile&) = default;

PxIOFile::~PxIOFile() { Close(); }

bool PxIOFile::Open(const char* name, const char* mode) {
    // A stream already attached is not replaced. One handed to the constructor stays attached even
    // after Close, so such an object cannot be reused for Open.
    if (m_fp) return false;
    if (!name || !mode) return false;
    // Close-on-exec: a program the plug-in starts gets none of its files.
    m_fp = fopen(name, (std::string(mode) + "e").c_str());
    if (!m_fp) return false;
    m_bCloseFile = true;
    return true;
}

bool PxIOFile::Close() {
    if (!m_fp || !m_bCloseFile) return true;
    int result = fclose(m_fp);
    m_fp = nullptr;
    return result == 0;
}

size_t PxIOFile::Read(void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return fread(buffer, size, count, m_fp);
}

size_t PxIOFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return fwrite(buffer, size, count, m_fp);
}

bool PxIOFile::Seek(int32_t offset, int origin) { return m_fp && fseek(m_fp, offset, origin) == 0; }

long PxIOFile::Tell() { return m_fp ? ftell(m_fp) : 0; }

long PxIOFile::Size() {
    if (!m_fp) return -1;
    long here = ftell(m_fp);
    fseek(m_fp, 0, SEEK_END);
    long size = ftell(m_fp);
    fseek(m_fp, here, SEEK_SET);
    return size;
}

bool PxIOFile::Flush() { return m_fp && fflush(m_fp) == 0; }

// With a stream attached this turns true only after a read has run into the end, whereas PxMemFile
// reports the end as soon as the position reaches it.
bool PxIOFile::Eof() { return !m_fp || feof(m_fp) != 0; }

long PxIOFile::Error() { return m_fp ? ferror(m_fp) : -1; }

bool PxIOFile::PutC(unsigned char c) { return m_fp && fputc(c, m_fp) == c; }

long PxIOFile::GetC() { return m_fp ? fgetc(m_fp) : -1; }

// --------------------------------------------------------------- PxMemFile

PxMemFile::PxMemFile(uint8_t* buffer, uint32_t size)
    : m_pBuffer(buffer), m_Size(size), m_bFreeOnClose(buffer == nullptr), m_Position(0), m_Edge(size) {}

PxMemFile::PxMemFile(const PxMemFile&) = default;
PxMemFile& PxMemFile::operator=(const PxMemFile&) = default;

PxMemFile::~PxMemFile() { Close(); }

bool PxMemFile::Open() {
    if (m_pBuffer) return false;
    m_Position = m_Size = m_Edge = 0;
    m_pBuffer = static_cast<uint8_t*>(malloc(0));
    m_bFreeOnClose = true;
    return m_pBuffer != nullptr;
}

bool PxMemFile::Close() {
    if (m_pBuffer && m_bFreeOnClose) {
        free(m_pBuffer);
        m_pBuffer = nullptr;
        m_Size = 0;
    }
    return true;
}

uint8_t* PxMemFile::GetBuffer(bool detach) {
    // A later write that has to grow the buffer sets the flag again and may move the block, so
    // take the pointer after the last write.
    m_bFreeOnClose = !detach;
    return m_pBuffer;
}

size_t PxMemFile::Read(void* buffer, size_t size, size_t count) {
    // The position may lie past the end after a Seek; without this test the subtraction below
    // would wrap to a huge count.
    if (!m_pBuffer || !buffer || m_Position > m_Size) return 0;
    if (size == 0 || count == 0) return 0;
    size_t left = m_Size - m_Position;
    // size * count may not fit; then it is certainly more than is left.
    size_t wanted = count > std::numeric_limits<size_t>::max() / size ? left : size * count;
    size_t n = wanted < left ? wanted : left;
    memcpy(buffer, m_pBuffer + m_Position, n);
    m_Position += static_cast<uint32_t>(n);
    // A partial last item is copied and skipped but not counted: with 10 bytes left, three items
    // of 4 move the position by 10 and return 2.
    return n / size;
}

size_t PxMemFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_pBuffer || !buffer || size == 0 || count == 0) return 0;
    if (count > std::numeric_limits<uint32_t>::max() / size) return 0;
    uint64_t n = static_cast<uint64_t>(size) * count;
    if (!Alloc(m_Position + n)) return 0;
    memcpy(m_pBuffer + m_Position, buffer, n);
    m_Position += static_cast<uint32_t>(n);
    if (m_Position > m_Size) m_Size = m_Position;
    return count;
}

bool PxMemFile::Seek(int32_t offset, int origin) {
    if (!m_pBuffer) return false;
    int64_t base;
    switch (origin) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = m_Position;
            break;
        case SEEK_END:
            base = m_Size;
            break;
        default:
            return false;
    }
    // With m_Size 10, SEEK_END and -4 give 6, while +5 gives 15, which is allowed: reads there
    // return nothing and a write extends the stream.
    int64_t target = base + offset;
    // Positions are 32-bit; one that does not fit is refused like a negative one.
    if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return false;
    m_Position = static_cast<uint32_t>(target);
    return true;
}

long PxMemFile::Tell() { return m_pBuffer ? static_cast<long>(m_Position) : -1; }

long PxMemFile::Size() { return m_pBuffer ? static_cast<long>(m_Size) : -1; }

bool PxMemFile::Flush() { return m_pBuffer != nullptr; }

bool PxMemFile::Eof() { return !m_pBuffer || m_Position >= m_Size; }

long PxMemFile::Error() {
    if (!m_pBuffer) return -1;
    return m_Position > m_Size ? 1 : 0;
}

bool PxMemFile::PutC(unsigned char c) {
    if (!m_pBuffer) return false;
    // Widened before adding, or position 0xFFFFFFFF would wrap to 0 and pass as already allocated.
    if (!Alloc(static_cast<uint64_t>(m_Position) + 1)) return false;
    m_pBuffer[m_Position++] = c;
    if (m_Position > m_Size) m_Size = m_Position;
    return true;
}

long PxMemFile::GetC() {
    if (Eof()) return -1;
    return m_pBuffer[m_Position++];
}

bool PxMemFile::Alloc(uint64_t request) {
    if (request <= m_Edge) return true;
    // Rounds the shortfall up to whole steps: from an edge of 0, a request of 4096 takes one step
    // and 4097 takes two, giving 8192 bytes.
    uint64_t steps = (request - m_Edge - 1) / kGrowStep + 1;
    uint64_t capacity = m_Edge + kGrowStep * steps;
    if (capacity > std::numeric_limits<uint32_t>::max()) return false;
    void* grown = m_pBuffer ? realloc(m_pBuffer, capacity) : malloc(capacity);
    if (!grown) return false;
    m_pBuffer = static_cast<uint8_t*>(grown);
    // realloc may have replaced the caller's block, so from here on it is the stream's to free.
    m_bFreeOnClose = true;
    m_Edge = static_cast<uint32_t>(capacity);
    return true;
}
