// The template tree: the nodes made from the content of the configuration's
// `plugin` element (rows, text groups, literal texts, icons, data fields and
// inert elements), each with a normal and a selected item format.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "template/formats.h"

struct IXMLDOMNode;
class ImageCache;
class PxImage;

enum NodeKind : int32_t {
    NODE_INERT = 0,  // an element of no known kind; its content is not visited
    // 1 to 20: data fields (DataField codes)
    NODE_ROOT = 100,          // the `plugin` element
    NODE_LABEL = 103,         // "label": a row
    NODE_TEXT_GROUP = 104,    // "text": groups row content under common formats
    NODE_LITERAL_TEXT = 105,  // an XML text node
    NODE_ICON = 107,          // "icon" or "image"
    NODE_TASK_TITLE = 108,    // "taskTitle": the summary of a kind's Nth task
    NODE_TASK_DUE = 109,      // "taskDue": its due time
};

struct NodeRules;

inline constexpr int kMaxChildren = 20;
inline constexpr int kMaxRowItems = 20;
inline constexpr size_t kNodeTextCapacity = 512;  // terminator included

// The size of one node in the device's own layout. The node heap is sized
// and the load traces its memory with it; on a 64-bit machine the record is
// larger (its references are pointers), so the heap grows on demand.
inline constexpr LONG kTemplateNodeStatedSize = 2212;
inline constexpr LONG kSpareHeapNodes = 10;

struct TemplateNode {
    int32_t kind;            // NodeKind or a DataField code
    bool leaf;               // literal texts, icons and data fields
    TemplateNode* parent;    // null for the root
    TemplateNode* row;       // the row the node is drawn in (text groups and leaves)
    bool isRow;              // labels only
    TemplateNode* children[kMaxChildren];
    int32_t childCount;
    TemplateNode* rowItems[kMaxRowItems];  // a label's leaves, in document order
    int32_t rowItemCount;
    // Literal text: the text. Data field: its element name at build, the shown
    // value once painted. Time field: its "format". Icon: the resolved file name.
    WCHAR text[kNodeTextCapacity];
    bool systemTimeBase;     // time fields: "timebase" is "system"
    int32_t offset;          // time fields
    int32_t iconIndex;       // icons
    int32_t size;            // icons: requested size (16); time fields: "size" (32)
    PxImage* image;          // icons; owned by the ImageCache
    int32_t imageType;       // icons: ImageType code of the file
    ItemFormat normalFormat;
    ItemFormat selectedFormat;
    NodeRules* rules;  // null unless the element says more than its formats
};

// Literal texts, data fields and task items: the items drawn as text.
bool IsTextItem(int32_t kind);

// The number of all nodes below the element, at every depth and of every node
// type; 0 when its children cannot be selected.
LONG CountTemplateNodes(IXMLDOMNode* element);
// Resets the root before a build: kind root, no parent, no children, no row
// items, every other field zero, and the formats copies of the default item
// formats of the two states.
void PrepareRootNode(TemplateNode* root, const DefaultFormats* defaults);
// Builds the nodes of the element's children below `node`, allocating them
// zero-filled from `heap`. Children beyond 20 per node and leaves beyond 20 per
// row are dropped; building stops cleanly when the heap is exhausted. S_OK.
HRESULT BuildTemplateTree(IXMLDOMNode* element, TemplateNode* node, HANDLE heap, ImageCache* cache);
// The first ancestor that is a row: S_OK with *row set, or E_FAIL leaving it.
HRESULT FindEnclosingRow(TemplateNode* node, TemplateNode** row);
// The extra attributes of "timeString", "dateString" and "clock" elements.
HRESULT ParseTimeField(IXMLDOMNode* element, TemplateNode* node);
