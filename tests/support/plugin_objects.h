// The steps a host takes with a plug-in object, as tests and fuzz targets
// take them: the object made through a module's class factory, its stream
// interface, the elements of a layout document. Header-only, and no step
// checks anything: callers that must stop on a failure test the result.
#pragma once

#include "host/home_screen.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace hs_test {

// A new object of class `clsid` (one reference) from the module whose
// DllGetClassObject is `getClassObject`; null when any step fails.
inline IHomeScreenPlugin* CreateThroughFactory(DllGetClassObjectFn getClassObject, REFCLSID clsid) {
    hs::ComPtr<IClassFactory> factory;
    if (!getClassObject || getClassObject(clsid, IID_IClassFactory, factory.OutVoid()) != S_OK || !factory) {
        return nullptr;
    }
    IHomeScreenPlugin* plugin = nullptr;
    if (factory->CreateInstance(nullptr, IID_IHomeScreenPlugin, reinterpret_cast<void**>(&plugin)) != S_OK) {
        plugin = nullptr;
    }
    return plugin;
}

// The object's IPersistStream with a new reference, or null.
inline IPersistStream* PersistOf(IHomeScreenPlugin* plugin) {
    IPersistStream* persist = nullptr;
    if (plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)) != S_OK) return nullptr;
    return persist;
}

// The first node the XPath `path` selects below `from` (a new reference), or null.
inline IXMLDOMNode* SelectNode(IXMLDOMNode* from, const char16_t* path) {
    hs::BstrPtr query(SysAllocString(path));
    IXMLDOMNode* node = nullptr;
    from->selectSingleNode(query.Get(), &node);
    return node;
}

}  // namespace hs_test
