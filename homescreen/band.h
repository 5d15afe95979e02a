// One band of the home screen: its plug-in object, from creation through
// Initialize, Save and Load to its teardown.
#pragma once

#include <string>

#include "homescreen/layout.h"
#include "host/home_screen.h"
#include "platform/com/com_ptr.h"

namespace homescreen {

class Band {
public:
    Band(const PluginEntry& entry, PluginId id) : m_entry(entry), m_id(id) {}
    ~Band() { Teardown(); }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    // Creates the plug-in, hands it the site, configures it and asks its
    // size. On failure the band stays empty (height 0) and says why; the
    // file at fault is the module when one is named, else the layout.
    struct Failure {
        std::string module;
        std::string cause;
    };
    bool Build(IXMLDOMNode* defaultElement, IHomeScreenSite* site, Failure* failure);

    // Events; a band without a plug-in ignores them.
    void Paint(HDC hdc, const RECT& rect, bool selected);
    void Send(UINT code);

    // The site is dropped before the last reference.
    void Teardown();

    // One of the plug-in's optional interfaces, or null: a plug-in that
    // does not offer it, or an empty band.
    template <class I>
    hs::ComPtr<I> Offered(REFIID iid) const {
        hs::ComPtr<I> found;
        // A refusing plug-in may leave anything in the out pointer.
        if (m_plugin && FAILED(m_plugin.As(iid, found))) found.Detach();
        return found;
    }

    bool IsBuilt() const { return static_cast<bool>(m_plugin); }
    const CLSID& Clsid() const { return m_entry.clsid; }
    const std::string& ClsidText() const { return m_entry.clsidText; }
    int Number() const { return m_entry.number; }
    PluginId Id() const { return m_id; }
    LONG Height() const { return m_height; }
    bool Selectable() const { return m_selectable; }

private:
    std::string Describe(const char* step, HRESULT hr) const;
    Failure DescribeCreationFailure(HRESULT hr) const;

    PluginEntry m_entry;
    PluginId m_id;
    hs::ComPtr<IHomeScreenPlugin> m_plugin;
    LONG m_height = 0;
    bool m_selectable = false;
};

}  // namespace homescreen
