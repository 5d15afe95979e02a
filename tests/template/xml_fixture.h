// Small helpers for tests that read real XML through the platform's DOM.
#pragma once

#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace template_test {

// A parsed document and its root element; both released with the fixture.
class XmlDoc {
public:
    explicit XmlDoc(const std::u16string& text) {
        if (FAILED(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, m_doc.OutVoid())) || !m_doc) return;
        hs::BstrPtr source(SysAllocString(text.c_str()));
        VARIANT_BOOL ok = VARIANT_FALSE;
        m_parsed = m_doc->loadXML(source.Get(), &ok);
        IXMLDOMElement* root = nullptr;
        if (m_parsed == S_OK && m_doc->get_documentElement(&root) == S_OK) m_root = hs::ComPtr<IXMLDOMNode>(root);
    }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    HRESULT parsed() const { return m_parsed; }
    IXMLDOMNode* root() const { return m_root.Get(); }
    IXMLDOMDocument* document() const { return m_doc.Get(); }

    // The first node matching an XPath from the root.
    hs::ComPtr<IXMLDOMNode> Select(const char16_t* path) const {
        hs::ComPtr<IXMLDOMNode> node;
        if (!m_root) return node;
        hs::BstrPtr query(SysAllocString(path));
        m_root->selectSingleNode(query.Get(), node.Out());
        return node;
    }

private:
    hs::ComPtr<IXMLDOMDocument> m_doc;
    hs::ComPtr<IXMLDOMNode> m_root;
    HRESULT m_parsed = E_FAIL;
};

// The attribute collection of an element.
inline hs::ComPtr<IXMLDOMNamedNodeMap> AttributesOf(IXMLDOMNode* element) {
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (element) element->get_attributes(attributes.Out());
    return attributes;
}

inline std::string Narrow(const WCHAR* text) { return hs::ToUtf8(text); }

}  // namespace template_test
