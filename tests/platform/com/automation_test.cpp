/*
 * Runs the Automation string, variant and date functions against tables of expected results. A
 * test fills a VARIANT by hand, setting the type tag and the matching union member together, and
 * passes it to VariantChangeType or VariantCopy. Variants that hold text or an interface own it,
 * so they end in VariantClear, and several checks watch who frees what. The dates are doubles
 * counting days from 30 December 1899.
 */
#include "platform/com/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/com/com_ptr.h"

namespace {

// The variant owns the newly allocated text, so the caller has to pass it to VariantClear.
VARIANT TextVariant(const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Takes the length from the BSTR's prefix instead of stopping at a NUL. The tag is not checked, so
// the variant must hold text.
std::u16string TextOf(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

TEST(Bstr, KeepsLengthPrefixAndEmbeddedNuls) {
    const char16_t units[] = {u'a', 0, u'b'};
    hs::BstrPtr b(SysAllocStringLen(units, 3));
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_EQ(SysStringLen(b.Get()), 3u);
    EXPECT_EQ(SysStringByteLen(b.Get()), 6u);
    // The four bytes in front of the text hold its length in bytes: three units of two bytes make
    // 6, the terminator not counted.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(b.Get())[-1], 6u);
    EXPECT_EQ(b.Get()[1], 0);
    EXPECT_EQ(b.Get()[3], 0) << "always terminated";

    // A null BSTR stands for empty text: its length is 0 and freeing it does nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A null source with a length gives a buffer of that many zero units to be filled later.
    hs::BstrPtr zeros(SysAllocStringLen(nullptr, 2));
    ASSERT_NE(zeros.Get(), nullptr);
    EXPECT_EQ(zeros.Get()[0], 0);
    EXPECT_EQ(SysStringLen(zeros.Get()), 2u);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr) << "byte length must fit the prefix";
}

// These offsets and numbers are a binary contract with separately built modules that exchange
// VARIANTs. The value starts at 8, after the two-byte tag and three reserved words. VARIANT_TRUE
// is -1, not 1, so comparing a flag with 1 would fail.
TEST(Variant, LayoutMatchesAutomation) {
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(VT_I4, 3);
    EXPECT_EQ(VT_BSTR, 8);
    EXPECT_EQ(VT_BOOL, 11);
    EXPECT_EQ(VT_INT, 22);
    EXPECT_EQ(VARIANT_TRUE, -1);
}

struct TextToNumberCase {
    const char16_t* text;
    VARTYPE vt;
    HRESULT hr;
    // A double holds every 32-bit integer exactly, so one field serves all target types. It is not
    // looked at when the row expects a failure.
    double value;
};

class TextToNumber : public ::testing::TestWithParam<TextToNumberCase> {};

TEST_P(TextToNumber, Converts) {
    const TextToNumberCase& c = GetParam();
    VARIANT src = TextVariant(c.text);
    VARIANT dst;
    // The conversion releases what the destination held before, so the destination needs a valid
    // tag first.
    VariantInit(&dst);
    HRESULT hr = VariantChangeType(&dst, &src, 0, c.vt);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(c.hr)) {
        ASSERT_EQ(dst.vt, c.vt);
        // Each target type is read through its own union member. A row with a new type needs a
        // case here, or it ends in FAIL.
        switch (c.vt) {
            case VT_I4: EXPECT_EQ(dst.lVal, static_cast<LONG>(c.value)); break;
            case VT_INT: EXPECT_EQ(dst.intVal, static_cast<INT>(c.value)); break;
            case VT_UI4: EXPECT_EQ(dst.ulVal, static_cast<ULONG>(c.value)); break;
            case VT_BOOL: EXPECT_EQ(dst.boolVal, static_cast<VARIANT_BOOL>(c.value)); break;
            case VT_R8: EXPECT_DOUBLE_EQ(dst.dblVal, c.value); break;
            case VT_DATE: EXPECT_DOUBLE_EQ(dst.date, c.value); break;
            default: FAIL();
        }
    } else {
        EXPECT_EQ(dst.vt, VT_EMPTY) << "destination untouched on failure";
    }
    VariantClear(&src);
    VariantClear(&dst);
}

// Text that is no number gives a type mismatch, while a number outside the target's range gives an
// overflow: 2147483647 fits VT_I4, 2147483648 does not. Blanks around the number are allowed,
// blanks inside it are not. Only ASCII digits count, so the Arabic-Indic three is refused. Any
// nonzero number becomes -1 as VT_BOOL. As VT_DATE, 1 January 2000 is day 36526, and 06:00 adds a
// quarter of a day.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToNumber,
    ::testing::Values(TextToNumberCase{u"42", VT_I4, S_OK, 42}, TextToNumberCase{u"  -7\t", VT_INT, S_OK, -7},
                      TextToNumberCase{u"+3", VT_I4, S_OK, 3}, TextToNumberCase{u"007", VT_INT, S_OK, 7},
                      TextToNumberCase{u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"12abc", VT_INT, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"", VT_INT, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"   ", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"1 2", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"-", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"0x10", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"#FF0000", VT_INT, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"\u0663", VT_I4, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"2147483647", VT_I4, S_OK, 2147483647.0},
                      TextToNumberCase{u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
                      TextToNumberCase{u"-2147483648", VT_INT, S_OK, -2147483648.0},
                      TextToNumberCase{u"-2147483649", VT_INT, DISP_E_OVERFLOW, 0},
                      TextToNumberCase{u"99999999999999999999", VT_I4, DISP_E_OVERFLOW, 0},
                      TextToNumberCase{u"4294967295", VT_UI4, S_OK, 4294967295.0},
                      TextToNumberCase{u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
                      // Fractions round half to even.
                      TextToNumberCase{u"2.5", VT_I4, S_OK, 2}, TextToNumberCase{u"3.5", VT_I4, S_OK, 4},
                      TextToNumberCase{u"-2.5", VT_I4, S_OK, -2}, TextToNumberCase{u"1e3", VT_I4, S_OK, 1000},
                      TextToNumberCase{u" 1.25 ", VT_R8, S_OK, 1.25}, TextToNumberCase{u"1e", VT_R8, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"1e999", VT_R8, DISP_E_OVERFLOW, 0},
                      TextToNumberCase{u"true", VT_BOOL, S_OK, -1}, TextToNumberCase{u"FALSE", VT_BOOL, S_OK, 0},
                      TextToNumberCase{u"5", VT_BOOL, S_OK, -1}, TextToNumberCase{u"yes", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"2000-01-01", VT_DATE, S_OK, 36526},
                      TextToNumberCase{u"2000-01-01T06:00", VT_DATE, S_OK, 36526.25},
                      TextToNumberCase{u"2000-02-30", VT_DATE, DISP_E_TYPEMISMATCH, 0},
                      TextToNumberCase{u"36526.5", VT_DATE, S_OK, 36526.5},
                      TextToNumberCase{u"99999999", VT_DATE, DISP_E_OVERFLOW, 0}));

TEST(VariantChangeType, NumbersToTextAndBack) {
    struct Case {
        VARIANT v;
        const char16_t* text;
    };
    VARIANT i4, r8, boolean, empty, date;
    VariantInit(&i4);
    i4.vt = VT_I4;
    i4.lVal = -5;
    VariantInit(&r8);
    r8.vt = VT_R8;
    r8.dblVal = 0.1;
    VariantInit(&boolean);
    boolean.vt = VT_BOOL;
    boolean.boolVal = VARIANT_TRUE;
    VariantInit(&empty);
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = 36526.75;
    // The variants are copied bit by bit into the table. That works without clearing them because
    // none of them owns text or an interface. The date's .75 is three quarters of a day, hence
    // 18:00.
    const Case cases[] = {{i4, u"-5"}, {r8, u"0.1"}, {boolean, u"-1"}, {empty, u""}, {date, u"2000-01-01 18:00:00"}};
    for (const Case& c : cases) {
        VARIANT out;
        VariantInit(&out);
        ASSERT_EQ(VariantChangeType(&out, &c.v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_EQ(TextOf(out), c.text);
        VariantClear(&out);
    }
    VARIANT alpha;
    VariantInit(&alpha);
    // Without this flag the same value gives "-1", as in the table above.
    ASSERT_EQ(VariantChangeType(&alpha, &boolean, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(alpha), u"True");
    VariantClear(&alpha);

    VARIANT big;
    VariantInit(&big);
    big.vt = VT_R8;
    // Three thousand million is a whole number but lies above 2147483647, the largest VT_INT.
    big.dblVal = 3e9;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &big, 0, VT_INT), DISP_E_OVERFLOW);
}

// Source and destination are one variant here. The result has to be ready before the old text is
// freed, and a failed conversion must leave that text with its owner.
TEST(VariantChangeType, InPlaceFreesTheOldTextAndKeepsItOnFailure) {
    VARIANT v = TextVariant(u" 17 ");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_INT), S_OK);  // the old BSTR is freed (leak check)
    EXPECT_EQ(v.vt, VT_INT);
    EXPECT_EQ(v.intVal, 17);

    VARIANT bad = TextVariant(u"12abc");
    EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(bad.vt, VT_BSTR);
    EXPECT_EQ(TextOf(bad), u"12abc");
    VariantClear(&bad);
    EXPECT_EQ(bad.vt, VT_EMPTY);

    VARIANT same = TextVariant(u"x");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantChangeType(&copy, &same, 0, VT_BSTR), S_OK);
    EXPECT_NE(copy.bstrVal, same.bstrVal) << "a copy owns its own text";
    VariantClear(&copy);
    VariantClear(&same);

    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // VT_NULL has no value to convert, unlike VT_EMPTY, which gives empty text above.
    EXPECT_EQ(VariantChangeType(&copy, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// In SYSTEMTIME the day of the week comes before the day of the month: {2000, 1, 6, 1, 12} is
// Saturday, 1 January, at noon.
struct DateCase {
    SYSTEMTIME st;
    double date;
};

// Before day zero the whole part counts backwards while the fraction still runs forwards from
// midnight: 06:00 on 29 December 1899 is -1.25, not -0.75. 1 March 1900 is 61 because that
// February has 28 days. The last two rows are the limits of the range, the years 9999 and 100.
TEST(AutomationDate, KnownDaysBothWays) {
    const DateCase cases[] = {
        {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 0, 31, 0, 0, 0, 0}, 1.0},
        {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},
        {{1900, 1, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1900, 3, 4, 1, 0, 0, 0, 0}, 61.0},
        {{2000, 1, 6, 1, 12, 0, 0, 0}, 36526.5},
        {{2026, 12, 2, 22, 3, 0, 0, 0}, 46378.125},
        {{9999, 12, 5, 31, 0, 0, 0, 0}, 2958465.0},
        {{100, 1, 5, 1, 0, 0, 0, 0}, -657434.0},
    };
    for (const DateCase& c : cases) {
        double d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &d)) << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay;
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek) << c.date;
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, 0);
    }
}

TEST(AutomationDate, SecondsRoundAndBadFieldsFail) {
    // The weekday is passed as 0 although this was a Thursday, and the call still succeeds. The
    // milliseconds do not enter the result: 59 plus 0.6 rounds to midnight, whereas 59.999 plus
    // 0.6 would round to one second past it.
    SYSTEMTIME st{2024, 2, 0, 29, 23, 59, 59, 999};
    double d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(d + 0.6 / 86400.0, &back)) << "rounds over midnight";
    EXPECT_EQ(back.wMonth, 3);
    EXPECT_EQ(back.wDay, 1);
    EXPECT_EQ(back.wHour, 0);
    EXPECT_EQ(back.wSecond, 0);

    // In order: 29 February in a common year, months 13 and 0, day 0, hour 24, and years just
    // outside 100 to 9999.
    const SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 0, 0, 1, 0, 0, 0, 0},
                              {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0}, {99, 1, 0, 1, 0, 0, 0, 0},
                              {10000, 1, 0, 1, 0, 0, 0, 0}};
    for (const SYSTEMTIME& b : bad) EXPECT_FALSE(SystemTimeToVariantTime(&b, &d)) << b.wYear << "-" << b.wMonth;
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &back));
    // NaN compares false with everything, so a check for too small or too large alone would let it
    // through.
    EXPECT_FALSE(VariantTimeToSystemTime(NAN, &back));
}

}  // namespace

namespace {

// Lives on the stack, so Release only counts and deletes nothing. The count can therefore be read
// at zero, and the object used again.
struct CountingUnknown : IUnknown {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(Variant, OwnsItsInterfaceReference) {
    CountingUnknown object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;  // hands over the one reference
    VARIANT copy;
    VariantInit(&copy);
    // The copy takes a reference of its own, giving 2, and each VariantClear then gives one back.
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs, 0u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // By reference, nothing is owned.
    object.refs = 1;
    // With VT_BYREF the variant points at someone else's pointer, so clearing it must leave the
    // count alone.
    IUnknown* p = &object;
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.byref = &p;
    VariantClear(&v);
    EXPECT_EQ(object.refs, 1u);

    // An interface is no number.
    v.vt = VT_UNKNOWN;
    // Set without AddRef and not cleared afterwards. The object is a local, so nothing is left
    // behind.
    v.punkVal = &object;
    VARIANT number;
    VariantInit(&number);
    EXPECT_NE(VariantChangeType(&number, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(object.refs, 1u);
}

}  // namespace
