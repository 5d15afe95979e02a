// The few readings of the layout's DOM that the power band needs: an
// element's attributes and child elements, as UTF-8 text with the node each
// came from, so that a finding can be reported where it stands.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace power {

struct LayoutAttribute {
    std::string name;
    std::string value;
    hs::ComPtr<IXMLDOMNode> node;
};

struct LayoutElement {
    std::string name;
    hs::ComPtr<IXMLDOMNode> node;
};

// In document order; empty for a null node or one that is no element.
std::vector<LayoutAttribute> AttributesOf(IXMLDOMNode* element);
std::vector<LayoutElement> ChildElementsOf(IXMLDOMNode* element);

}  // namespace power
