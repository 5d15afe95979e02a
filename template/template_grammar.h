// The names the tasks band reads in its layout: elements, attributes and
// keywords, each written once here for the readers that look them up and
// for the band's check, which knows exactly these and no others.
#pragma once

#include "platform/base/types.h"

// Elements of the `plugin` element.
inline constexpr LPCWSTR kFormatElement = u"format";
inline constexpr LPCWSTR kBackgroundElement = u"background";
inline constexpr LPCWSTR kActionElement = u"action";
inline constexpr LPCWSTR kLabelElement = u"label";
inline constexpr LPCWSTR kTextGroupElement = u"text";
inline constexpr LPCWSTR kIconElements[] = {u"icon", u"image"};
// Next to `default`, the layout's colours.
inline constexpr LPCWSTR kSchemeElement = u"scheme";
inline constexpr LPCWSTR kSchemeColorElement = u"color";
inline constexpr LPCWSTR kSchemeColorName = u"name";
inline constexpr LPCWSTR kSchemeColorValue = u"value";

// The band's height until the layout gives one.
inline constexpr LONG kTasksDefaultHeight = 0;

// Attributes of the `plugin` element and of its `action`.
inline constexpr LPCWSTR kHeightAttribute = u"height";
inline constexpr LPCWSTR kActionTarget = u"target";
// A `format` with this state is the selected look.
inline constexpr LPCWSTR kStateAttribute = u"state";
inline constexpr LPCWSTR kSelectedState = u"selected";

// Alignment keywords, each at the place of the Alignment it names (near,
// center, far); any other text aligns near.
inline constexpr LPCWSTR kHorizontalAlignments[] = {u"left", u"center", u"right"};
inline constexpr LPCWSTR kVerticalAlignments[] = {u"top", u"center", u"bottom"};

// Icons: each pair is one setting under two spellings, the first preferred.
inline constexpr LPCWSTR kIconSizeAttributes[] = {u"iconsize", u"icon-size"};
inline constexpr LPCWSTR kIconFileAttributes[] = {u"filename", u"icon-file"};
inline constexpr LPCWSTR kIconIndexAttributes[] = {u"iconindex", u"icon-index"};
inline constexpr LPCWSTR kIconThemeNameAttribute = u"name";
inline constexpr LPCWSTR kLargeIconKeyword = u"large";
inline constexpr LPCWSTR kSmallIconKeyword = u"small";

// Time fields ("timeString", "dateString", "clock").
inline constexpr LPCWSTR kTimeFormatAttribute = u"format";
inline constexpr LPCWSTR kTimeBaseAttribute = u"timebase";
inline constexpr LPCWSTR kTimeOffsetAttribute = u"offset";
inline constexpr LPCWSTR kTimeSizeAttribute = u"size";
inline constexpr LPCWSTR kTimeFieldAttributes[] = {kTimeFormatAttribute, kTimeBaseAttribute, kTimeOffsetAttribute,
                                                   kTimeSizeAttribute};

// Task items: the title or the due time of the Nth task of a kind (index
// from 1). The kinds are at the places of their TaskKind.
inline constexpr LPCWSTR kTaskTitleElement = u"taskTitle";
inline constexpr LPCWSTR kTaskDueElement = u"taskDue";
inline constexpr LPCWSTR kTaskElements[] = {kTaskTitleElement, kTaskDueElement};
inline constexpr LPCWSTR kTaskKindAttribute = u"kind";
inline constexpr LPCWSTR kTaskIndexAttribute = u"index";
inline constexpr LPCWSTR kTaskAttributes[] = {kTaskKindAttribute, kTaskIndexAttribute};
inline constexpr LPCWSTR kTaskKinds[] = {u"pending",  u"completed", u"overdue", u"today",
                                         u"tomorrow", u"yesterday", u"high"};
// A band shows a handful of rows: a list longer than this is not a band's.
inline constexpr LONG kMaxTaskIndex = 50;

// The action key's program may be handed the task of a kind and index (the
// task attributes above, on `action`), as its file or its UID.
inline constexpr LPCWSTR kActionArgument = u"argument";
inline constexpr LPCWSTR kActionArguments[] = {u"file", u"uid"};

// Text that reads right. A counter's plural forms, chosen by the locale's
// rules for its number, with # standing for the number; in the order of
// hs::PluralCategory. Without any, the number alone is shown.
inline constexpr LPCWSTR kPluralForms[] = {u"zero", u"one", u"two", u"few", u"many", u"other"};
inline constexpr WCHAR kNumberMark = u'#';
// On a label, a text group or an item: shown only when the named field's
// number is above "above" (0 when not given).
inline constexpr LPCWSTR kWhenAttribute = u"when";
inline constexpr LPCWSTR kAboveAttribute = u"above";
inline constexpr LPCWSTR kConditionAttributes[] = {kWhenAttribute, kAboveAttribute};
// A `format` with "when" in a label, a text group or an item: its colours
// apply to what it is in while the condition holds.
inline constexpr LPCWSTR kConditionalFormatAttributes[] = {u"fgcolor", u"bgcolor"};
// A label with collapse="yes" that shows nothing (its condition does not hold,
// or it has task items and each is empty) gives its place to the rows after it.
inline constexpr LPCWSTR kCollapseAttribute = u"collapse";
inline constexpr LPCWSTR kCollapseKeyword = u"yes";
// A date field's "format" that asks for the locale's long date.
inline constexpr LPCWSTR kLongDateFormat = u"long";

// Counting and building recurse along the XML; a document nested deeper than
// this is not a layout, and going on would only exhaust the stack.
inline constexpr int kMaxTemplateDepth = 200;
