// An in-memory stream for the plug-ins' Save and Load, on the test's stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_object.h"

namespace hs_test {

// Reads deliver at most the bytes held (and at most the piece size, when one
// is set, as a stream may hand out less than asked for); writes go at the
// position and stop at `writeLimit` bytes. The last Release frees nothing.
class MemoryStream final : public hs::ComObject<MemoryStream, IStream> {
public:
    explicit MemoryStream(std::string bytes = {}, size_t writeLimit = SIZE_MAX)
        : m_bytes(std::move(bytes)), m_writeLimit(writeLimit) {}
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : m_bytes(bytes.begin(), bytes.end()) {}

    const std::string& Bytes() const { return m_bytes; }
    void Rewind() { m_position = 0; }
    void ReadInPiecesOf(ULONG size) { m_piece = size; }
    void OnFinalRelease() {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::string m_bytes;
    size_t m_writeLimit = SIZE_MAX;
    size_t m_position = 0;
    ULONG m_piece = 0;
};

}  // namespace hs_test
