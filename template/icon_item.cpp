#include "template/icon_item.h"

#include "template/template_tree.h"

HRESULT ParseIconItem(IXMLDOMNode*, TemplateNode* node, ImageCache*) {
    if (node) {
        node->size = kDefaultIconSize;
        node->text[0] = 0;
        node->iconIndex = 0;
    }
    return S_OK;
}
