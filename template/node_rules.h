// What a node of the template says beyond its formats: when it shows, the
// colours it takes past a threshold, a counter's plural forms, which task a
// task item shows, a time field's picture, and whether its row collapses.
// Only nodes that say any of it have a record; it lies in the node heap.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/locale/text_rules.h"

struct IXMLDOMNode;
struct TemplateNode;

inline constexpr size_t kPluralFormCapacity = 128;  // units, terminator included
inline constexpr size_t kTimePictureCapacity = 512;

// "Shown while the field's number is above `above`"; field 0 is no condition.
struct FieldCondition {
    int32_t field;
    LONG above;
};

struct NodeRules {
    FieldCondition when;
    // The colours of a `format` with a condition.
    FieldCondition lookWhen;
    bool lookTextColorPresent;
    COLORREF lookTextColor;
    bool lookFillPresent;
    COLORREF lookFill;
    // Counters: the forms by plural category.
    bool formPresent[hs::kPluralCategoryCount];
    WCHAR forms[hs::kPluralCategoryCount][kPluralFormCapacity];
    // Task items and the action's task: TaskKind and index from 1.
    int32_t taskKind;
    int32_t taskIndex;
    // Time fields: the "format" picture, which the shown text replaces in
    // the node's own text.
    WCHAR timePicture[kTimePictureCapacity];
    // Labels: collapse="yes".
    bool collapse;
};

// Reads what the element says into the node's record, making the record
// (zeroed, from the heap) when there is something to keep. `name` is the
// element's name; the node's kind is already decided. False only when the
// record was needed and the heap had no room.
bool ReadNodeRules(IXMLDOMNode* element, TemplateNode* node, HANDLE heap);

// A task item's or the action's kind and index, from "kind" and "index":
// false when the kind is none of the grammar's; an index below 1 or above the
// largest is cut into range.
bool ReadTaskChoice(IXMLDOMNode* element, int32_t* kind, int32_t* index);

// The most lines of any kind the layout under the element shows: the highest
// index of its task items and of its action's task; 0 when it has none.
LONG HighestTaskIndex(IXMLDOMNode* pluginElement);
