/*
 * Copies one level of a DOM element, its attributes or its child elements, into vectors whose
 * entries hold UTF-8 text and a reference to the source node. A failure on the list itself gives
 * an empty vector, while a failure on one item affects that item alone.
 */
#include "layout_nodes.h"

#include "platform/base/wide_string.h"

namespace power {
namespace {

std::string NameOf(IXMLDOMNode* node) {
    hs::BstrPtr name;
    if (FAILED(node->get_nodeName(name.Out()))) return {};
    return hs::ToUtf8(name.Get());
}

}  // namespace

std::vector<LayoutAttribute> AttributesOf(IXMLDOMNode* element) {
    std::vector<LayoutAttribute> out;
    if (!element) return out;
    hs::ComPtr<IXMLDOMNamedNodeMap> map;
    LONG count = 0;
    if (FAILED(element->get_attributes(map.Out())) || !map || FAILED(map->get_length(&count))) return out;
    for (LONG i = 0; i < count; ++i) {
        LayoutAttribute a;
        if (FAILED(map->get_item(i, a.node.Out())) || !a.node) continue;
        hs::BstrPtr text;
        a.name = NameOf(a.node.Get());
        // When the text cannot be read, the attribute stays in the list with an empty value.
        if (SUCCEEDED(a.node->get_text(text.Out()))) a.value = hs::ToUtf8(text.Get());
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<LayoutElement> ChildElementsOf(IXMLDOMNode* element) {
    std::vector<LayoutElement> out;
    if (!element) return out;
    hs::ComPtr<IXMLDOMNodeList> children;
    LONG count = 0;
    if (FAILED(element->get_childNodes(children.Out())) || !children || FAILED(children->get_length(&count)))
        return out;
    for (LONG i = 0; i < count; ++i) {
        LayoutElement e;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(children->get_item(i, e.node.Out())) || !e.node) continue;
        // Child lists also hold text and comment nodes, which are left out here.
        if (FAILED(e.node->get_nodeType(&type)) || type != NODE_ELEMENT) continue;
        e.name = NameOf(e.node.Get());
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace power
