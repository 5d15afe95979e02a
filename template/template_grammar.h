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

// Counting and building recurse along the XML; a document nested deeper than
// this is not a layout, and going on would only exhaust the stack.
inline constexpr int kMaxTemplateDepth = 200;
