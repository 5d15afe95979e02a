/*
 * Checks case-blind comparison, bounded copying and UTF-8 conversion of wide strings on fixed
 * inputs.
 */
#include "platform/base/wide_string.h"

#include <gtest/gtest.h>

namespace {

TEST(WideString, ComparesIgnoringCase) {
    EXPECT_EQ(lstrcmpiW(u"Pennant.DLL", u"pennant.dll"), 0);
    EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
    EXPECT_GT(lstrcmpiW(u"abcd", u"ABC"), 0);
    EXPECT_EQ(lstrcmpiW(u"\u00C9t\u00E9", u"\u00E9T\u00C9"), 0);
}

TEST(WideString, CopyIsCutInsideItsCapacity) {
    WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
    // The capacity of 4 counts the terminator, so three units of the text fit.
    hs::CopyWide(buf, 4, u"tasks.exe");
    EXPECT_EQ(std::u16string(buf), u"tas");
    lstrcpynW(buf, u"ab", 4);
    EXPECT_EQ(std::u16string(buf), u"ab");
}

TEST(WideString, Utf8RoundTripIncludingSurrogatesAndBadBytes) {
    std::u16string text = u"caf\u00E9 \u65E5\u672C \U0001F600";
    EXPECT_EQ(hs::ToUtf16(hs::ToUtf8(text)), text);
    // The literal is split because a b right after \xFF would be read as another hex digit.
    EXPECT_EQ(hs::ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(hs::ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");  // truncated sequence
}

}  // namespace
