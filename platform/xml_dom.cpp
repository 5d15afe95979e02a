// The DOMDocument class over pugixml.
#include "platform/xml_dom.h"

namespace hs {
HRESULT CreateDOMDocument(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}
}  // namespace hs
