#include "homescreen/band.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "grammar/layout_grammar.h"
#include "homescreen/registration.h"
#include "platform/com/plugin_interface.h"
#include "platform/base/wide_string.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"

namespace homescreen {
namespace {

// A band taller than any screen is a plug-in's fault, not a picture to make.
constexpr LONG kMaxBandHeight = 4096;

// The code, with its name when it is one a plug-in commonly gives.
std::string HexHresult(HRESULT hr) {
    struct Named {
        HRESULT hr;
        const char* name;
    };
    // S_FALSE is listed although it is a success code, because Build takes it as a failure from
    // Initialize and Load.
    static const Named kNames[] = {
        {S_FALSE, "S_FALSE"},
        {E_FAIL, "E_FAIL"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    };
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    // E_FAIL becomes "E_FAIL (0x80004005)"; a code outside the table is given as the number alone.
    for (const Named& n : kNames)
        if (n.hr == hr) return std::string(n.name) + " (" + buf + ")";
    return buf;
}

// The module the registry names for a class, or empty when none is named;
// `unusable` when the registry itself cannot be read (its own line on
// stderr says why).
std::string RegisteredModule(const std::string& clsidText, bool* unusable) {
    const std::u16string key = u"CLSID\\" + hs::ToUtf16(clsidText) + u"\\InprocServer32";
    hs::RegistryKey hkey;
    const LONG opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, hkey.Out());
    *unusable = opened == ERROR_ACCESS_DENIED || opened == ERROR_BADDB;
    if (opened != ERROR_SUCCESS) return {};
    WCHAR value[1024] = {};
    // One character is held back: registry strings may be stored without a terminator, and the
    // zeroed last element then ends the text. A value too long for the buffer makes the query fail
    // and counts as no module.
    DWORD bytes = sizeof(value) - sizeof(WCHAR);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(hkey.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    if (rc != ERROR_SUCCESS) return {};
    value[sizeof(value) / sizeof(WCHAR) - 1] = 0;
    return hs::ToUtf8(value);
}

}  // namespace

std::string Band::Describe(const char* step, HRESULT hr) const {
    const std::string which = "plugin " + std::to_string(m_entry.number) + " " + m_entry.clsidText;
    // The plug-in's own words when it left them (the slot was emptied
    // before the call); its result code otherwise.
    const std::string why = hs::TakeErrorDescription();
    if (!why.empty()) return which + ": " + why;
    return which + ": " + step + " failed with " + HexHresult(hr);
}

Band::Failure Band::DescribeCreationFailure(HRESULT hr) const {
    bool unusable = false;
    const std::string module = RegisteredModule(m_entry.clsidText, &unusable);
    const std::string which = "plugin " + std::to_string(m_entry.number) + " " + m_entry.clsidText;
    // Registering cannot help while the file is damaged: the registry's own
    // line says how to recover.
    if (module.empty() && RegistryIsDamaged())
        return {{}, which + ": its module cannot be looked up while the registry file is damaged"};
    if (unusable) return {{}, which + ": not made, the registry cannot be read (" + hs::RegistryFilePath() + ")"};
    if (module.empty() || hr == REGDB_E_CLASSNOTREG)
        return {{}, which + ": unknown clsid, no module is registered for it (homescreen register MODULE)"};
    // The module, the versions and what to do, in the platform's words.
    if (hr == HRESULT_PLUGIN_INTERFACE) return {module, which + ": " + hs::LastClassLoadError()};
    // A module moved or removed since it was registered (a build folder
    // cleaned, a package upgraded) is mended by registering anew.
    if (::access(module.c_str(), F_OK) != 0 && errno == ENOENT)
        return {module, which + ": the registered module no longer exists; register the plug-ins anew: "
                                "homescreen register [MODULE...]"};
    return {module, which + ": the module does not load or does not make the plug-in: " + HexHresult(hr)};
}

bool Band::Build(IXMLDOMNode* defaultElement, IHomeScreenSite* site, Failure* failure) {
    hs::ComPtr<IHomeScreenPlugin> plugin;
    HRESULT hr = CoCreateInstance(m_entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IHomeScreenPlugin,
                                  plugin.OutVoid());
    if (FAILED(hr) || !plugin) {
        *failure = DescribeCreationFailure(FAILED(hr) ? hr : E_NOINTERFACE);
        return false;
    }
    // From here the object has our site; every failure path below drops it.
    auto fail = [&](const char* step, HRESULT code) {
        *failure = {{}, Describe(step, code)};
        plugin->SetSite(nullptr);
        return false;
    };
    // Each step's failure is said in the plug-in's words where it leaves
    // them: nothing left from an earlier call may stand for them.
    SetErrorInfo(0, nullptr);
    hr = plugin->SetSite(site);
    if (FAILED(hr)) return fail("SetSite", hr);
    SetErrorInfo(0, nullptr);
    hr = plugin->Initialize(m_id, m_entry.element.Get(), defaultElement);
    // S_FALSE is a plug-in's "no scheme": from the registry's scheme file
    // when one is named, else from the layout. Said in words, as check says it.
    const grammar::RegisteredScheme registered =
        hr == S_FALSE ? grammar::ReadRegisteredScheme() : grammar::RegisteredScheme();
    if (!registered.trouble.empty()) {
        plugin->SetSite(nullptr);
        *failure = {{}, "plugin " + std::to_string(m_entry.number) + " " + m_entry.clsidText +
                            ": the colour scheme file " + registered.file + " " + registered.trouble + " (mend it, or homescreen scheme --none)"};
        return false;
    }
    if (hr == S_FALSE && !m_entry.layoutHasScheme) {
        plugin->SetSite(nullptr);
        *failure = {{}, "plugin " + std::to_string(m_entry.number) + " " + m_entry.clsidText +
                            ": the layout has no scheme element"};
        return false;
    }
    if (hr != S_OK) return fail("Initialize", hr);

    hs::ComPtr<IPersistStream> persist;
    SetErrorInfo(0, nullptr);
    hr = plugin->QueryInterface(IID_IPersistStream, persist.OutVoid());
    if (FAILED(hr)) return fail("QueryInterface(IPersistStream)", hr);
    hs::ComPtr<IStream> stream;
    hr = CreateStreamOnHGlobal(0, TRUE, stream.Out());
    if (FAILED(hr) || !stream) return fail("CreateStreamOnHGlobal", FAILED(hr) ? hr : E_OUTOFMEMORY);
    SetErrorInfo(0, nullptr);
    hr = persist->Save(stream.Get(), TRUE);
    if (FAILED(hr)) return fail("Save", hr);
    LARGE_INTEGER start{0};
    hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return fail("Seek", hr);
    SetErrorInfo(0, nullptr);
    hr = persist->Load(stream.Get());
    if (hr != S_OK) return fail("Load", hr);

    LONG height = 0;
    SetErrorInfo(0, nullptr);
    hr = plugin->GetHeight(&height);
    if (FAILED(hr)) return fail("GetHeight", hr);
    if (height < 0 || height > kMaxBandHeight) {
        failure->cause = "plugin " + std::to_string(m_entry.number) + " " + m_entry.clsidText + ": GetHeight gave " +
                         std::to_string(height) + ", not a height from 0 to 4096";
        plugin->SetSite(nullptr);
        return false;
    }
    BOOL selectable = FALSE;
    if (FAILED(plugin->GetSelectability(&selectable))) selectable = FALSE;

    m_height = height;
    m_selectable = selectable != FALSE;
    m_plugin = plugin;
    return true;
}

void Band::Paint(HDC hdc, const RECT& rect, bool selected) {
    // A built band of height 0 is skipped here, while Send still reaches it.
    if (!m_plugin || m_height == 0) return;
    PluginEvent e{};
    e.code = PE_PAINT;
    e.hdc = hdc;
    e.selected = selected ? TRUE : FALSE;
    e.rc = rect;
    m_plugin->OnEvent(&e);
}

void Band::Send(UINT code) {
    if (!m_plugin) return;
    // Zeroed, so the plug-in sees no device context and an empty rectangle with events other than
    // paint.
    PluginEvent e{};
    e.code = code;
    m_plugin->OnEvent(&e);
}

// May be called repeatedly, as the destructor does after an explicit call: the reset pointer makes
// the next call return at once. Height and selectability keep their last values.
void Band::Teardown() {
    if (!m_plugin) return;
    m_plugin->SetSite(nullptr);
    m_plugin.Reset();
}

}  // namespace homescreen
