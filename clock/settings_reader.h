// Reading the clock's configuration XML into its settings record. Reading
// only stores values: a field whose attribute is absent, or whose value does
// not convert, keeps what it held.
#pragma once

#include <cstddef>

#include "clock/clock_settings.h"
#include "platform/xml/xml_dom.h"

// Attribute texts are read into buffers of this many units, terminator
// included; longer values are cut.
inline constexpr size_t kAttrTextCapacity = 256;

// True when the attribute exists and its value converts to text; the buffer
// then holds it, cut to the capacity.
bool ReadTextAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, WCHAR* buffer, size_t capacity);
// True when the attribute exists and its value converts to a 32-bit integer.
bool ReadIntAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, LONG* value);
// "#RRGGBB", or else a colour name looked up in the current colour scheme.
COLORREF ColourFromText(const WCHAR* text);

// The default element's attributes, then the plug-in element's with its
// "analogueclock" (and hands), "clock", "date" and "internetTime" children.
// Either element may be null.
void ReadClockSettings(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, ClockSettings& settings);
