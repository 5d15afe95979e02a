/*
 * Builds a tree of TemplateNode from a layout element's child elements and texts, each node
 * allocated from the caller's heap. PrepareRootNode has to run before BuildTemplateTree, because
 * it wipes the root and seeds the formats that the nodes below inherit. BuildTemplateTreeAt makes
 * and links each child, and CompleteElementNode settles its kind and goes back into
 * BuildTemplateTreeAt for labels and text groups. Leaves also enter the item list of their nearest
 * enclosing row, in document order. CountTemplateNodes walks the same XML without building
 * anything.
 */
#include "template/template_tree.h"

#include <cstring>

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/xml/xml_dom.h"
#include "template/attributes.h"
#include "template/icon_item.h"
#include "template/node_rules.h"
#include "template/template_grammar.h"

namespace {

constexpr int kMaxDepth = kMaxTemplateDepth;

HRESULT BuildTemplateTreeAt(IXMLDOMNode* element, TemplateNode* node, HANDLE heap, ImageCache* cache, int depth);

// Counts nodes of every type, also comments, unknown elements and children past a node's limit, so
// the sum is normally at or above what the build makes. A label holding two empty icons counts as
// 3.
LONG CountBelow(IXMLDOMNode* element, int depth) {
    if (depth >= kMaxDepth) return 0;
    hs::ComPtr<IXMLDOMNodeList> children = SelectNodeList(element, u"./node()");
    if (!children) return 0;
    LONG count = 0;
    hs::ComPtr<IXMLDOMNode> child;
    while (children->nextNode(child.Out()) == S_OK && child) {
        // The test leaves room for the extra 1: count + 1 + below can reach 0x7FFFFFFF but not
        // pass it. Otherwise this child's whole subtree is left out.
        LONG below = CountBelow(child.Get(), depth + 1);
        // Counts only size the heap; a count that would overflow is no count.
        if (below < LONG(0x7FFFFFFF) - count) count += 1 + below;
    }
    return count;
}

// Needs node->parent set already, since the search for the row starts there.
void AppendToRow(TemplateNode* node) {
    TemplateNode* row = nullptr;
    if (FindEnclosingRow(node, &row) != S_OK) return;  // outside every row: never painted
    node->row = row;
    // A text group learns its row but takes no slot; the leaves inside it take their own.
    if (!node->leaf) return;
    // A row holds 20 items; further leaves stay in the tree but are not drawn.
    if (row->rowItemCount < 0 || row->rowItemCount >= kMaxRowItems) return;
    row->rowItems[row->rowItemCount++] = node;
}

void ReadTextValue(IXMLDOMNode* textNode, TemplateNode* node) {
    hs::OwnedVariant value;
    if (textNode->get_nodeValue(value.Out()) == S_OK &&
        SUCCEEDED(VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR)) && value->vt == VT_BSTR) {
        // Cut at the text field's capacity.
        hs::CopyWide(node->text, kNodeTextCapacity, value->bstrVal);
    }
}

// Decides the kind of an element's node from its name and completes it.
void CompleteElementNode(IXMLDOMNode* element, TemplateNode* node, HANDLE heap, ImageCache* cache, int depth,
                         HRESULT* result) {
    hs::BstrPtr held;
    if (element->get_nodeName(held.Out()) != S_OK || !held) return;  // nameless: an inert node
    BSTR name = held.Get();
    if (lstrcmpW(name, kLabelElement) == 0) {
        node->kind = NODE_LABEL;
        // Set before the children are built, because they look for this flag when they join their
        // row.
        node->isRow = true;
        *result = BuildTemplateTreeAt(element, node, heap, cache, depth + 1);
    } else if (lstrcmpW(name, kTextGroupElement) == 0) {
        node->kind = NODE_TEXT_GROUP;
        AppendToRow(node);
        *result = BuildTemplateTreeAt(element, node, heap, cache, depth + 1);
    } else if (lstrcmpW(name, kIconElements[0]) == 0 || lstrcmpW(name, kIconElements[1]) == 0) {
        node->kind = NODE_ICON;
        node->leaf = true;
        AppendToRow(node);
        ParseIconItem(element, node, cache);
    } else if (lstrcmpW(name, kTaskTitleElement) == 0 || lstrcmpW(name, kTaskDueElement) == 0) {
        node->kind = lstrcmpW(name, kTaskTitleElement) == 0 ? NODE_TASK_TITLE : NODE_TASK_DUE;
        node->leaf = true;
        AppendToRow(node);
    } else {
        // An unknown name leaves the node's kind as allocated and its children unbuilt, yet the
        // node still takes a place in its parent.
        DataField code = LookupDataField(name);
        if (code != DF_UNKNOWN) {
            node->kind = code;
            node->leaf = true;
            AppendToRow(node);
            // For a time field this name does not last: ParseTimeField empties the text and puts
            // the format there, if one is given.
            hs::CopyWide(node->text, kNodeTextCapacity, name);
            for (DataField time : kTimeFields)
                if (code == time) ParseTimeField(element, node);
        }
    }
    // Runs after the children are built, and an earlier failure in result is kept.
    if (node->kind != NODE_INERT && !ReadNodeRules(element, node, heap) && *result == S_OK) *result = E_OUTOFMEMORY;
}

}  // namespace

LONG CountTemplateNodes(IXMLDOMNode* element) { return CountBelow(element, 0); }

void PrepareRootNode(TemplateNode* root, const DefaultFormats* defaults) {
    if (!root) return;
    // Forgets any earlier children without freeing them; with null defaults both formats stay
    // zero.
    std::memset(root, 0, sizeof(*root));
    root->kind = NODE_ROOT;
    if (defaults) {
        root->normalFormat = defaults->normalItem;
        root->selectedFormat = defaults->selectedItem;
    }
}

namespace {

// Stops at the first failure, leaving later siblings unbuilt. A missing element, unreadable
// children or too deep a nesting gives no children and still S_OK.
HRESULT BuildTemplateTreeAt(IXMLDOMNode* element, TemplateNode* node, HANDLE heap, ImageCache* cache, int depth) {
    if (!node) return S_OK;
    node->childCount = 0;
    if (!element || depth >= kMaxDepth) return S_OK;
    hs::ComPtr<IXMLDOMNodeList> children = SelectNodeList(element, u"./node()");
    if (!children) return S_OK;

    HRESULT result = S_OK;
    hs::ComPtr<IXMLDOMNode> held;
    while (result == S_OK && children->nextNode(held.Out()) == S_OK && held) {
        IXMLDOMNode* child = held.Get();
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        // Only elements and texts make nodes, and a node holds 20 children:
        // the rest are dropped before anything is made of them.
        if ((type == NODE_ELEMENT || type == NODE_TEXT) && node->childCount < kMaxChildren) {
            auto* made = static_cast<TemplateNode*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(TemplateNode)));
            if (!made) {
                // The tree built so far stays valid; the load reports the failure.
                result = E_OUTOFMEMORY;
            } else {
                node->children[node->childCount] = made;
                // Linked before the child is completed, as AppendToRow and the search for the row
                // climb through parent.
                made->parent = node;
                if (type == NODE_ELEMENT) {
                    // Inherited first, so that the element's own attributes, parsed next, win over
                    // the parent's.
                    InheritItemFormat(&made->normalFormat, &node->normalFormat);
                    InheritItemFormat(&made->selectedFormat, &node->selectedFormat);
                    // An element's own attributes apply alike to both states.
                    ParseItemFormat(child, &made->normalFormat, cache);
                    ParseItemFormat(child, &made->selectedFormat, cache);
                    CompleteElementNode(child, made, heap, cache, depth, &result);
                } else {
                    made->kind = NODE_LITERAL_TEXT;
                    // A literal takes its parent's formats whole, present flags,
                    // paddings and sizes included.
                    made->normalFormat = node->normalFormat;
                    made->selectedFormat = node->selectedFormat;
                    made->leaf = true;
                    AppendToRow(made);
                    ReadTextValue(child, made);
                }
                node->childCount++;
            }
        }
    }
    return result;
}

}  // namespace

HRESULT BuildTemplateTree(IXMLDOMNode* element, TemplateNode* node, HANDLE heap, ImageCache* cache) {
    return BuildTemplateTreeAt(element, node, heap, cache, 0);
}

// Field codes are stored in kind unchanged, hence the test by number: 1 and 20 pass, while icons,
// labels and groups have to stay outside that range.
bool IsTextItem(int32_t kind) {
    return kind == NODE_LITERAL_TEXT || (kind >= 1 && kind <= 20) || kind == NODE_TASK_TITLE || kind == NODE_TASK_DUE;
}

// Finds the nearest row above the node, never the node itself: a leaf in a label nested in another
// label belongs to the inner one. On failure *row is untouched.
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

HRESULT ParseTimeField(IXMLDOMNode* element, TemplateNode* node) {
    if (!element || !node) return E_FAIL;
    // Defaults go in first, so they stand when the attributes cannot be read.
    node->text[0] = 0;
    node->systemTimeBase = false;
    node->offset = 0;
    node->size = 32;
    AttributeScope scope(element);
    if (scope.Result() != S_OK) return FAILED(scope.Result()) ? scope.Result() : E_FAIL;
    IXMLDOMNamedNodeMap* attributes = scope.Get();
    ReadStringAttribute(attributes, kTimeFormatAttribute, node->text, kNodeTextCapacity);
    WCHAR timebase[kKeywordCapacity] = {};
    // The comparison is case-sensitive: "System" leaves the flag false.
    if (ReadStringAttribute(attributes, kTimeBaseAttribute, timebase) && lstrcmpW(timebase, u"system") == 0) {
        node->systemTimeBase = true;
    }
    LONG offset = 0;
    if (ReadIntAttribute(attributes, kTimeOffsetAttribute, &offset)) node->offset = offset;
    LONG size = 0;
    if (ReadIntAttribute(attributes, kTimeSizeAttribute, &size)) {
        node->size = size;
        // A given size replaces the w that inheritance and ParseItemFormat left in both formats;
        // the default of 32 does not touch it.
        node->normalFormat.w = size;
        node->selectedFormat.w = size;
    }
    return S_OK;
}
