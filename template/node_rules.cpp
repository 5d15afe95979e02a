/*
 * Turns the attributes of a template element into the node's rules record, which painting reads to
 * hide, recolour or collapse. ReadNodeRules first works out what the element says, makes a record
 * only when something must be kept, then adds the conditions of its `format` children. The node's
 * kind, row flag, leaf flag and text must be set beforehand, since they decide what is read.
 * HighestTaskIndex goes its own way: it walks the XML without any nodes and shares ReadTaskChoice
 * with the rest.
 */
#include "template/node_rules.h"

#include <algorithm>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel.h"
#include "platform/xml/xml_dom.h"
#include "template/agenda_fields.h"
#include "template/attributes.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"

namespace {

// Makes the record on first use and returns the same one afterwards, so all rules of a node gather
// in one place. The zeroing matters: field 0 means no condition, and every presence flag starts
// false. Null means the heap had no room.
NodeRules* RulesOf(TemplateNode* node, HANDLE heap) {
    if (!node->rules) node->rules = static_cast<NodeRules*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(NodeRules)));
    return node->rules;
}

bool HasAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name) {
    WCHAR ignored[2] = {};
    return ReadStringAttribute(attributes, name, ignored);
}

// "when" names a data field as its element does (any case); a name that is
// none is a condition that never holds, so that a misspelt field hides what
// it guards instead of showing it always (check says so).
bool ReadCondition(IXMLDOMNamedNodeMap* attributes, FieldCondition* condition) {
    WCHAR field[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, kWhenAttribute, field)) return false;
    const DataField code = LookupDataField(field);
    // An unknown name becomes -1 and not 0, because 0 would read as no condition and the node
    // would show.
    condition->field = code == DF_UNKNOWN ? -1 : code;
    condition->above = 0;
    ReadLongAttribute(attributes, kAboveAttribute, &condition->above);
    return true;
}

// A later conditional format of the same element replaces an earlier one whole, flags included:
// after one with a text colour and then one with only a fill, just the fill remains.
bool ReadConditionalFormat(IXMLDOMNode* format, TemplateNode* node, HANDLE heap) {
    AttributeScope scope(format);
    if (scope.Result() != S_OK) return true;
    FieldCondition condition{};
    if (!ReadCondition(scope.Get(), &condition)) return true;  // a plain format: inert, as before
    NodeRules* rules = RulesOf(node, heap);
    if (!rules) return false;
    rules->lookWhen = condition;
    // A flag left false lets painting go on to the parents and the row for that colour.
    rules->lookTextColorPresent =
        ReadColorAttribute(scope.Get(), kConditionalFormatAttributes[0], &rules->lookTextColor);
    rules->lookFillPresent = ReadColorAttribute(scope.Get(), kConditionalFormatAttributes[1], &rules->lookFill);
    return true;
}

// The fields whose text is their number, so that plural forms apply.
bool IsCounter(int32_t kind) {
    return std::find(std::begin(kCountedFields), std::end(kCountedFields), kind) != std::end(kCountedFields) ||
           kind == DF_PROGRESS || IsAgendaCount(kind);
}

bool IsTimeField(int32_t kind) {
    return std::find(std::begin(kTimeFields), std::end(kTimeFields), kind) != std::end(kTimeFields);
}

// Goes depth first through all child elements, whatever their name, but counts only task items and
// actions with a known kind. Indexes 2 and 5 in different rows give 5. The depth limit bounds the
// recursion; anything deeper adds 0.
LONG HighestBelow(IXMLDOMNode* element, int depth) {
    if (depth >= kMaxTemplateDepth) return 0;
    hs::ComPtr<IXMLDOMNodeList> children = SelectNodeList(element, u"./*");
    if (!children) return 0;
    LONG highest = 0;
    hs::ComPtr<IXMLDOMNode> child;
    while (children->nextNode(child.Out()) == S_OK && child) {
        hs::BstrPtr name;
        if (child->get_nodeName(name.Out()) == S_OK && name) {
            const bool task = lstrcmpW(name.Get(), kTaskTitleElement) == 0 ||
                              lstrcmpW(name.Get(), kTaskDueElement) == 0 || lstrcmpW(name.Get(), kActionElement) == 0;
            int32_t kind = 0, index = 0;
            if (task && ReadTaskChoice(child.Get(), &kind, &index)) highest = std::max<LONG>(highest, index);
        }
        highest = std::max(highest, HighestBelow(child.Get(), depth + 1));
    }
    return highest;
}

}  // namespace

bool ReadTaskChoice(IXMLDOMNode* element, int32_t* kind, int32_t* index) {
    AttributeScope scope(element);
    if (scope.Result() != S_OK) return false;
    WCHAR name[kKeywordCapacity] = {};
    if (!ReadStringAttribute(scope.Get(), kTaskKindAttribute, name)) return false;
    // The position in kTaskKinds becomes the stored kind, so reordering that table changes what
    // the number means.
    const auto found =
        std::find_if(std::begin(kTaskKinds), std::end(kTaskKinds), [&](LPCWSTR k) { return lstrcmpW(k, name) == 0; });
    if (found == std::end(kTaskKinds)) return false;
    *kind = static_cast<int32_t>(found - std::begin(kTaskKinds));
    LONG at = 1;
    ReadLongAttribute(scope.Get(), kTaskIndexAttribute, &at);
    *index = std::clamp<LONG>(at, 1, kMaxTaskIndex);
    return true;
}

LONG HighestTaskIndex(IXMLDOMNode* pluginElement) { return pluginElement ? HighestBelow(pluginElement, 0) : 0; }

bool ReadNodeRules(IXMLDOMNode* element, TemplateNode* node, HANDLE heap) {
    if (!element || !node) return true;
    AttributeScope scope(element);
    if (scope.Result() != S_OK) return true;
    IXMLDOMNamedNodeMap* attributes = scope.Get();

    FieldCondition when{};
    const bool conditional = ReadCondition(attributes, &when);
    bool forms = false;
    if (IsCounter(node->kind))
        for (LPCWSTR form : kPluralForms) forms = forms || HasAttribute(attributes, form);
    int32_t taskKind = 0, taskIndex = 0;
    const bool task = (node->kind == NODE_TASK_TITLE || node->kind == NODE_TASK_DUE) &&
                      ReadTaskChoice(element, &taskKind, &taskIndex);
    WCHAR collapse[kKeywordCapacity] = {};
    const bool collapses = node->isRow && ReadStringAttribute(attributes, kCollapseAttribute, collapse) &&
                           lstrcmpW(collapse, kCollapseKeyword) == 0;
    // The text still holds the picture here; painting later writes the shown time over it, hence
    // the copy into timePicture.
    const bool time = IsTimeField(node->kind) && node->text[0] != 0;

    if (conditional || forms || task || collapses || time) {
        NodeRules* rules = RulesOf(node, heap);
        if (!rules) return false;
        if (conditional) rules->when = when;
        for (int i = 0; forms && i < hs::kPluralCategoryCount; ++i)
            rules->formPresent[i] =
                ReadStringAttribute(attributes, kPluralForms[i], rules->forms[i], kPluralFormCapacity);
        // A task item whose kind is none of the grammar's shows nothing.
        rules->taskKind = task ? taskKind : -1;
        rules->taskIndex = taskIndex;
        rules->collapse = collapses;
        if (time) hs::CopyWide(rules->timePicture, kTimePictureCapacity, node->text);
    } else if (node->kind == NODE_TASK_TITLE || node->kind == NODE_TASK_DUE) {
        // A zeroed record would say kind 0, which is a real entry of kTaskKinds, so even a task
        // item with nothing else to keep needs a record saying -1.
        NodeRules* rules = RulesOf(node, heap);
        if (!rules) return false;
        rules->taskKind = -1;
    }

    // Conditional formats: the `format` children with a condition.
    if (node->kind == NODE_LABEL || node->kind == NODE_TEXT_GROUP || node->leaf) {
        hs::ComPtr<IXMLDOMNodeList> formats = SelectNodeList(element, kFormatElement);
        hs::ComPtr<IXMLDOMNode> format;
        while (formats && formats->nextNode(format.Out()) == S_OK && format)
            if (!ReadConditionalFormat(format.Get(), node, heap)) return false;
    }
    return true;
}
