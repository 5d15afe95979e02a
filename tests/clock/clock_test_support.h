// Helpers the clock tests share: XML elements from text, scheme files in the
// registry, a memory stream with a limit.
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/xml_dom.h"

namespace clock_test {

// A parsed document whose root holds a "default" element and one "plugin"
// element; both are null when the text has none.
class ClockXml {
public:
    explicit ClockXml(const std::u16string& pluginXml, const std::u16string& defaultXml = u"<default/>");
    ~ClockXml();
    ClockXml(const ClockXml&) = delete;
    ClockXml& operator=(const ClockXml&) = delete;
    IXMLDOMNode* Plugin() const { return plugin_; }
    IXMLDOMNode* Default() const { return default_; }

private:
    IXMLDOMDocument* document_ = nullptr;
    IXMLDOMNode* plugin_ = nullptr;
    IXMLDOMNode* default_ = nullptr;
};

// Points HKCU\ControlPanel\Home "ColorScheme" (and "Scheme") at files; an
// empty text writes an empty value, a null pointer deletes the value.
void SetSchemeValues(const char16_t* colorScheme, const char16_t* scheme);

// Writes bytes to a new file in the process's temporary folder; returns its host path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

}  // namespace clock_test
