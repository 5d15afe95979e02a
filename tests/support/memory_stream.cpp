/*
 * Reads and writes share one position in one string, so a test that saves and then loads rewinds
 * in between.
 */
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace hs_test {

HRESULT MemoryStream::QueryInterface(REFIID riid, void** ppv) {
    return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IStream, this}, {IID_ISequentialStream, this}});
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    size_t n = std::min<size_t>(cb, m_bytes.size() - m_position);
    // With 10 bytes left, pieces of 4 and cb 8, n is 4 and the result S_FALSE.
    if (m_piece) n = std::min<size_t>(n, m_piece);
    if (n) std::memcpy(pv, m_bytes.data() + m_position, n);
    m_position += n;
    if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    // A position past the limit gives 0, where the unsigned subtraction would wrap.
    size_t room = m_writeLimit > m_position ? m_writeLimit - m_position : 0;
    size_t n = std::min<size_t>(cb, room);
    if (m_bytes.size() < m_position + n) m_bytes.resize(m_position + n);
    if (n) std::memcpy(m_bytes.data() + m_position, pv, n);
    m_position += n;
    if (pcbWritten != nullptr) *pcbWritten = static_cast<ULONG>(n);
    return n == cb ? S_OK : STG_E_MEDIUMFULL;
}

}  // namespace hs_test
