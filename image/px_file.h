// Byte streams the image decoders read from: one interface over a standard
// I/O stream or over a block of memory, so a decoder works on either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/px_export.h"

class PX_EXPORT PxFile {
public:
    PxFile() = default;
    PxFile(const PxFile&) = default;
    PxFile& operator=(const PxFile&) = default;
    virtual ~PxFile();

    virtual bool Close() = 0;
    // Number of whole items read or written.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: SEEK_SET (0), SEEK_CUR (1) or SEEK_END (2).
    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
    virtual bool PutC(unsigned char c);
    // The next byte (0..255), or -1 at the end.
    virtual long GetC() = 0;
};

// Over a FILE*. A stream handed to the constructor stays the caller's: it is
// never closed here. A stream opened by Open belongs to this object.
class PX_EXPORT PxIOFile : public PxFile {
public:
    explicit PxIOFile(FILE* fp = nullptr);
    PxIOFile(const PxIOFile&);
    PxIOFile& operator=(const PxIOFile&);
    ~PxIOFile() override;

    bool Open(const char* name, const char* mode);
    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(int32_t offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

protected:
    FILE* m_fp;
    bool m_bCloseFile;
};

// Over a heap buffer that grows in 4096-byte steps. A buffer handed to the
// constructor must come from malloc: a write that needs more room reallocates
// it, and the stream owns it from then on.
class PX_EXPORT PxMemFile : public PxFile {
public:
    explicit PxMemFile(uint8_t* buffer = nullptr, uint32_t size = 0);
    PxMemFile(const PxMemFile&);
    PxMemFile& operator=(const PxMemFile&);
    ~PxMemFile() override;

    bool Open();
    // detach true: the caller owns the buffer from now on; false: Close frees it.
    uint8_t* GetBuffer(bool detach = true);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(int32_t offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

    static constexpr uint32_t kGrowStep = 4096;

protected:
    // Makes the buffer hold at least `request` bytes; false (nothing changed)
    // when the allocation fails.
    bool Alloc(uint64_t request);

    uint8_t* m_pBuffer;
    uint32_t m_Size;  // highest position written, or the size handed in
    bool m_bFreeOnClose;
    uint32_t m_Position;  // may lie beyond m_Size after a Seek
    uint32_t m_Edge;      // allocated length of m_pBuffer
};
