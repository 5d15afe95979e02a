// The tasks plug-in's configuration: the wrapper document that holds the
// colour scheme, the home screen's defaults and the plug-in's own element,
// and the stream in which the host keeps it.
//
// Stream layout, little-endian, no padding: the object's reference count at
// saving (4 bytes, set aside when loading), the plug-in id (4), the text
// length N in UTF-16 units (4), then the N units of the text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

struct IXMLDOMDocument;

// The wrapper text: "<pnxml>" + scheme + default + plugin + "</pnxml>", its
// terminator and this many spare units.
inline constexpr DWORD kConfigurationSpareUnits = 82;
inline constexpr DWORD kConfigurationOverheadUnits = 98;  // the wrapper, terminator and spare units
inline constexpr DWORD kConfigurationHeaderBytes = 12;
// The largest text a stream may carry: 16 MiB of UTF-16. A length field above
// it is taken as damage, not as a layout.
inline constexpr DWORD kMaxConfigurationUnits = 8u * 1024u * 1024u;

// Why the band does not start with a kept text of `units` UTF-16 units, in
// the words `check` and the host both say: its limit and what it keeps.
std::string KeptTextTooLong(uint64_t units);

// A synchronous, safe-for-untrusted-data DOM document parsed from the text or
// loaded from the file. S_OK with the document (the caller releases it), or
// the failing step's result (S_FALSE when the XML does not parse).
HRESULT CreateDocumentFromText(LPCWSTR text, IXMLDOMDocument** document);
HRESULT CreateDocumentFromFile(LPCWSTR path, IXMLDOMDocument** document);
