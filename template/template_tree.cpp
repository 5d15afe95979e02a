#include "template/template_tree.h"

#include <cstring>

LONG CountTemplateNodes(IXMLDOMNode*) { return 0; }

void PrepareRootNode(TemplateNode* root, const DefaultFormats* defaults) {
    if (!root) return;
    std::memset(root, 0, sizeof(*root));
    root->kind = NODE_ROOT;
    if (defaults) {
        root->normalFormat = defaults->normalItem;
        root->selectedFormat = defaults->selectedItem;
    }
}

HRESULT BuildTemplateTree(IXMLDOMNode*, TemplateNode* node, HANDLE, ImageCache*) {
    if (node) node->childCount = 0;
    return S_OK;
}

HRESULT FindEnclosingRow(TemplateNode* node, TemplateNode** row) {
    if (!node || !row) return E_FAIL;
    for (TemplateNode* ancestor = node->parent; ancestor; ancestor = ancestor->parent) {
        if (ancestor->isRow) {
            *row = ancestor;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ParseTimeField(IXMLDOMNode*, TemplateNode*) { return S_OK; }
