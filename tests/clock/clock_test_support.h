// Helpers the clock tests share: XML elements from text, scheme files in the
// registry, a memory stream with a limit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/memory_stream.h"
#include "tests/support/threads.h"

namespace clock_test {

// A parsed document whose root holds a "default" element and one "plugin"
// element; both are null when the text has none.
class ClockXml {
public:
    explicit ClockXml(const std::u16string& pluginXml, const std::u16string& defaultXml = u"<default/>");
    ClockXml(const ClockXml&) = delete;
    ClockXml& operator=(const ClockXml&) = delete;
    IXMLDOMNode* Plugin() const { return m_plugin.Get(); }
    IXMLDOMNode* Default() const { return m_default.Get(); }

private:
    hs::ComPtr<IXMLDOMDocument> m_document;
    hs::ComPtr<IXMLDOMNode> m_plugin;
    hs::ComPtr<IXMLDOMNode> m_default;
};

// Points HKCU\ControlPanel\Home "ColorScheme" (and "Scheme") at files; an
// empty text writes an empty value, a null pointer deletes the value.
void SetSchemeValues(const char16_t* colorScheme, const char16_t* scheme);

// Pins the platform's clock to a UTC time of day on 22 December 2026; the
// caller unpins it.
void PinUtc(int hour, int minute, int second = 0);

// Writes bytes to a new file in the process's temporary folder; returns its host path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// An in-memory stream for Save and Load: reads deliver at most the bytes
// held, writes stop at writeLimit bytes.
using TestStream = hs_test::MemoryStream;

using hs_test::SettledThreadCount;
using hs_test::ThreadCount;
using hs_test::ThreadCountSettlesAt;

}  // namespace clock_test
