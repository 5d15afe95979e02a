// Small helpers for tests that read real XML through the platform's DOM.
#pragma once

#include <string>

#include "platform/com/automation.h"
#include "platform/base/wide_string.h"
#include "platform/xml/xml_dom.h"

namespace template_test {

// A parsed document and its root element; both released with the fixture.
class XmlDoc {
public:
    explicit XmlDoc(const std::u16string& text) {
        if (FAILED(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc_))) || !doc_) {
            return;
        }
        BSTR source = SysAllocString(text.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        parsed_ = doc_->loadXML(source, &ok);
        SysFreeString(source);
        IXMLDOMElement* root = nullptr;
        if (parsed_ == S_OK && doc_->get_documentElement(&root) == S_OK) root_ = root;
    }
    ~XmlDoc() {
        if (root_) root_->Release();
        if (doc_) doc_->Release();
    }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    HRESULT parsed() const { return parsed_; }
    IXMLDOMNode* root() const { return root_; }
    IXMLDOMDocument* document() const { return doc_; }

    // The first node matching an XPath from the root; the caller releases it
    // (Node below does).
    IXMLDOMNode* Select(const char16_t* path) const {
        if (!root_) return nullptr;
        BSTR query = SysAllocString(path);
        IXMLDOMNode* node = nullptr;
        root_->selectSingleNode(query, &node);
        SysFreeString(query);
        return node;
    }

private:
    IXMLDOMDocument* doc_ = nullptr;
    IXMLDOMNode* root_ = nullptr;
    HRESULT parsed_ = E_FAIL;
};

// Holds one reference and releases it.
template <class T>
class Ref {
public:
    explicit Ref(T* p = nullptr) : p_(p) {}
    ~Ref() {
        if (p_) p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

// The attribute collection of an element.
inline IXMLDOMNamedNodeMap* AttributesOf(IXMLDOMNode* element) {
    IXMLDOMNamedNodeMap* attributes = nullptr;
    if (element) element->get_attributes(&attributes);
    return attributes;
}

inline std::string Narrow(const WCHAR* text) { return hs::ToUtf8(text); }

}  // namespace template_test
