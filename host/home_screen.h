// What the home screen host and its plug-ins offer each other: the plug-in and
// site interfaces, the event record and the event codes.
#pragma once

#include <cstddef>

#include "platform/com/com.h"

struct IXMLDOMNode;

typedef DWORD PluginId;

enum PluginEventCode : UINT {
    PE_KEYDOWN = 0,
    PE_ACTION = 1,
    PE_PAINT = 2,
    PE_SYSCOLORCHANGE = 3,
    PE_TIMER = 4,
    PE_DATACHANGE = 5,
};

// Laid out as the host passes it; beyond the code only PE_PAINT's fields are read.
struct PluginEvent {
    UINT code;      // offset 0
    HDC hdc;        // offset 4
    BOOL selected;  // offset 8, nonzero when the band has the selection
    RECT rc;        // offset 12, the band
};
static_assert(offsetof(PluginEvent, code) == 0);
static_assert(offsetof(PluginEvent, hdc) == 4);
static_assert(offsetof(PluginEvent, selected) == 8);
static_assert(offsetof(PluginEvent, rc) == 12);
static_assert(sizeof(PluginEvent) == 28);

inline constexpr IID IID_IHomeScreenPlugin = {0x7F0C58E9, 0x4F30, 0x47BB, {0x96, 0x93, 0xD7, 0x78, 0xE9, 0x99, 0xC4, 0x33}};
inline constexpr IID IID_IHomeScreenSite = {0xFF328DC0, 0x22F5, 0x4AC1, {0xA1, 0x03, 0x19, 0xB3, 0x89, 0xC6, 0x33, 0xFA}};

struct IHomeScreenPlugin : IObjectWithSite {
    virtual HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) = 0;
    virtual HRESULT GetHeight(LONG* height) = 0;
    virtual HRESULT GetSelectability(BOOL* selectable) = 0;
    virtual HRESULT OnEvent(PluginEvent* event) = 0;
};

struct IHomeScreenSite : IUnknown {
    // Asks the host to repaint the plug-in's band; the result is not examined.
    virtual HRESULT RequestRepaint(PluginId id, DWORD flags) = 0;
};

// ---- Checking a layout ---------------------------------------------------
// `homescreen check` asks each band's plug-in what it would read differently
// from what the layout's text seems to say. The host asks the module for the
// class's checker through the registry, as CoGetClassObject(clsid, ...,
// IID_IHomeScreenLayoutCheck): DllGetClassObject gives an object of its own
// for that interface (a plug-in object, never initialized or loaded, serves),
// so that no plug-in object is made for a module that offers no check. Such
// a plug-in's band is checked for XML and registration only.

// The largest band the host stacks; a plug-in's numbers of pixels beyond it
// paint nothing.
inline constexpr LONG kHomeScreenMaxBandHeight = 4096;

inline constexpr IID IID_IHomeScreenLayoutFindings = {
    0x3D7A1E64, 0x0C9B, 0x4F52, {0xB8, 0x2D, 0x6E, 0x41, 0xA5, 0x97, 0x0F, 0x13}};
inline constexpr IID IID_IHomeScreenLayoutCheck = {
    0x91E4C0A7, 0x5B38, 0x4D1F, {0x9E, 0x62, 0x2C, 0x8B, 0x37, 0xF0, 0xD4, 0x5A}};

// Where the band stands among the layout's bands.
struct HomeScreenBandPlace {
    ULONG size;        // sizeof(HomeScreenBandPlace): later fields may follow
    LONG number;       // 1 for the layout's first plugin element
    LONG select;       // the band the selection is given to (--select), 0 for none
    BOOL last;         // nonzero when no band follows: what overflows is cut at the screen's bottom
    BOOL firstOfKind;  // nonzero for the first band of this class in the layout
};

// The host's end of a check: one finding at a time, at the element, attribute
// or text of the layout it is about (a node of the elements the check was
// given), as one line of UTF-16 text that says what is wrong and what will
// happen instead. The host puts FILE:LINE:COLUMN in front and keeps the
// findings in document order.
struct IHomeScreenLayoutFindings : IUnknown {
    virtual HRESULT Report(IXMLDOMNode* where, LPCWSTR text) = 0;
};

// Optional, asked of the findings object through QueryInterface: a check
// that reads its band's height as the plug-in will read it says it here, so
// that the host can tell when the bands together do not fit on a screen of
// the scale the check is made for (their height is the plug-ins' to say).
inline constexpr IID IID_IHomeScreenLayoutHeights = {
    0x5C2B7E19, 0xA4D3, 0x4E86, {0x93, 0x1F, 0x7B, 0x20, 0xC6, 0x5E, 0xD8, 0x41}};

struct IHomeScreenLayoutHeights : IUnknown {
    virtual HRESULT BandHeight(LONG height) = 0;
};

struct IHomeScreenLayoutCheck : IUnknown {
    // The band's `plugin` element and the layout's `default` element (null
    // when there is none), read as Initialize would read them. One object
    // checks every band of its class, in document order, and may keep what
    // it learnt at the first (the layout's own elements it reads once).
    virtual HRESULT CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace* place,
                              IHomeScreenLayoutFindings* findings) = 0;
};

// Optional, asked for through QueryInterface: a band whose first data comes
// after its Load (counted on a thread of its own, read from a slow source)
// says when that data is there, so that a host about to show one picture
// can wait for it instead of painting what the band shows before it. A
// plug-in that does not answer is taken to show its data once loaded.
inline constexpr IID IID_IHomeScreenFirstData = {0x1996FC1B, 0xED21, 0x40A5, {0x8D, 0x20, 0x06, 0x2E, 0xD6, 0xDC, 0xE5, 0x56}};

struct IHomeScreenFirstData : IUnknown {
    // Waits up to `milliseconds` (0: only asks) for the band's first data.
    // S_OK: it is there, and every data-change notification it leads to has
    // been made, so the host finds them queued; S_OK too when none is coming
    // any more (its source cannot be read). S_FALSE: still pending when the
    // time was up. Called on the host's thread, after Load.
    virtual HRESULT WaitForFirstData(DWORD milliseconds) = 0;
};

// ---- A band's fields ------------------------------------------------------
// Optional, asked for through QueryInterface: a band tells the data it shows
// as named fields, so that the host can hand them to other places than the
// screen (`homescreen status` for a status bar). Each name is the one the
// layout language gives the field (pendingTasks, ...).
inline constexpr IID IID_IHomeScreenFieldSink = {0xF87405C9, 0xDEAF, 0x4713, {0xA2, 0x82, 0xEF, 0xA9, 0xEB, 0x6E, 0xF3, 0x45}};
inline constexpr IID IID_IHomeScreenBandFields = {0x052730EF, 0x33A4, 0x4BE3, {0x85, 0x76, 0x73, 0x60, 0x6E, 0xF1, 0xB9, 0xA0}};

// The host's end: one call per field. A field that is a number only passes
// a null text; a field that is a text (a title, a time) passes it, with a
// number that counts what the text stands for (0 when nothing does). The
// host copies what it is given before the call returns.
struct IHomeScreenFieldSink : IUnknown {
    virtual HRESULT Field(LPCWSTR name, LONG number, LPCWSTR text) = 0;
};

struct IHomeScreenBandFields : IUnknown {
    // Every field the band shows now, with the values its next paint would
    // show. Called on the host's thread, after Load; a field whose data
    // changes is followed by the band's data-change notification, as for
    // painting.
    virtual HRESULT GetFields(IHomeScreenFieldSink* sink) = 0;
};
