/*
 * Prepares what a clock test needs around it: parsed settings XML, scheme values in the registry,
 * a fixed time and temporary files. The XML elements live in an object that also keeps their
 * document, while the registry values and the pinned clock belong to no object and outlast the
 * call that set them. A document that fails to parse or a value that can't be written is reported
 * as a test failure, not returned.
 */
#include "clock_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "tests/support/plugin_objects.h"
#include "tests/support/test_env.h"

namespace clock_test {

ClockXml::ClockXml(const std::u16string& pluginXml, const std::u16string& defaultXml) {
    HRESULT hr = hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, m_document.OutVoid());
    EXPECT_EQ(hr, S_OK);
    // EXPECT_EQ lets the constructor run on, so this return keeps loadXML from being called on a
    // null document; both elements stay null.
    if (!m_document) {
        return;
    }
    std::u16string text = u"<root>" + defaultXml + pluginXml + u"</root>";
    hs::BstrPtr xml(SysAllocString(text.c_str()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(m_document->loadXML(xml.Get(), &ok), S_OK) << hs::ToUtf8(text);
    m_plugin = hs::ComPtr<IXMLDOMNode>(hs_test::SelectNode(m_document.Get(), u"/root/plugin"));
    m_default = hs::ComPtr<IXMLDOMNode>(hs_test::SelectNode(m_document.Get(), u"/root/default"));
}

void SetSchemeValues(const char16_t* colorScheme, const char16_t* scheme) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const struct {
        const char16_t* name;
        const char16_t* value;
    } values[] = {{u"ColorScheme", colorScheme}, {u"Scheme", scheme}};
    for (const auto& v : values) {
        if (v.value == nullptr) {
            // The result goes unchecked, so a value that is already absent is fine.
            RegDeleteValueW(key, v.name);
            continue;
        }
        // The size is in bytes and includes the terminator: an empty text is stored as 2 bytes.
        DWORD bytes = static_cast<DWORD>((hs::WideLength(v.value) + 1) * sizeof(WCHAR));
        EXPECT_EQ(RegSetValueExW(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.value), bytes), ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

void PinUtc(int hour, int minute, int second) {
    std::tm tm = {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 22;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says; the clock takes milliseconds.
    hs::PinClock(static_cast<int64_t>(timegm(&tm)) * 1000);
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    return hs_test::WriteFile(hs_test::ProcessTempDir() + "/" + name, bytes);
}


}  // namespace clock_test
