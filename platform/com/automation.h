// Automation values: length-prefixed strings (BSTR), tagged values (VARIANT)
// with their conversions, and automation dates.
//
// A BSTR points at the first UTF-16 unit of a NUL-terminated text; the 32-bit
// byte length sits in the four bytes before it, so texts may hold NULs and
// their length is known without scanning. A null BSTR is the empty text.
//
// An automation date (DATE) counts days since 30 December 1899, midnight; the
// fraction is the time of day. Before that day the integer part is negative
// and the fraction still counts forward from its midnight (-1.25 is
// 29 December 1899, 06:00).
#pragma once

#include "platform/com/com.h"
#include "platform/base/types.h"

typedef WCHAR* BSTR;
typedef const WCHAR* LPCOLESTR;
typedef WCHAR OLECHAR;
typedef WCHAR* LPOLESTR;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef LONG DISPID;
typedef DWORD LCID;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

struct IDispatch;

// Sixteen bytes of header and payload as usual, grown to 24 on a 64-bit
// machine by the two-pointer record member, as 64-bit automation does.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
};
typedef VARIANT VARIANTARG;
static_assert(offsetof(VARIANT, lVal) == 8);

// Late-bound calls; no object of the platform answers them, but the XML
// interfaces derive from it and keep its four slots.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    HRESULT scode;
};

struct ITypeInfo;

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

extern "C" {
// Strings. SysAllocString(null) gives null; SysAllocStringLen(null, n) gives
// a text of n NULs. Allocation failure gives null.
HS_EXPORT BSTR SysAllocString(const OLECHAR* text);
HS_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
HS_EXPORT void SysFreeString(BSTR text);
HS_EXPORT UINT SysStringLen(BSTR text);
HS_EXPORT UINT SysStringByteLen(BSTR text);

// Variants. VariantClear frees what the variant owns (a BSTR, a reference on
// an interface) and leaves it VT_EMPTY.
HS_EXPORT void VariantInit(VARIANTARG* v);
HS_EXPORT HRESULT VariantClear(VARIANTARG* v);
HS_EXPORT HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Converts src into dest (which may be src itself). Supported: VT_EMPTY,
// VT_BSTR, VT_I2, VT_I4, VT_INT, VT_UI4, VT_UINT, VT_BOOL, VT_R8, VT_DATE
// among each other. Text to a number takes optional blanks, a sign and digits
// (a fraction and exponent for VT_R8) and nothing else; "12abc" gives
// DISP_E_TYPEMISMATCH and a value outside the target's range DISP_E_OVERFLOW.
// Text to VT_BOOL takes "true"/"false" (any case) or a number; text to
// VT_DATE takes "YYYY-MM-DD[ HH:MM[:SS]]" (or 'T' between) or a number of days.
// On failure dest is left as it was.
HS_EXPORT HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// Automation dates. The valid range is years 100 to 9999; outside it, or with
// a field out of range, the result is FALSE. Milliseconds are ignored on the
// way in and zero on the way out (seconds are rounded).
HS_EXPORT INT SystemTimeToVariantTime(const SYSTEMTIME* st, double* date);
HS_EXPORT INT VariantTimeToSystemTime(double date, SYSTEMTIME* st);
}
