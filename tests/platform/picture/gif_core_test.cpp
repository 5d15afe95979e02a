// The GIF core on its own: how a frame's LZW data ends (cleanly, cut short,
// damaged) under the quirk settings of both readers, where a frame goes on the
// screen, and the order of interlaced rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/fixtures.h"
#include "platform/picture/gif_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two settings the readers use: the image library's and the platform's.
constexpr hs::GifQuirks kLenient = {
    .maxMinCodeSize = 9,
    .followDamagedCodes = true,
    .rootZeroBeforeFirstCode = true,
    .frameOutsideScreen = hs::GifFrameOutsideScreen::kClipToScreen,
};
constexpr hs::GifQuirks kStrict = {};

// Data sub-blocks as a file holds them; the input ends where the bytes do,
// after the empty sub-block or, cut short, before it.
class SubBlocks final : public hs::GifDataSource {
public:
    explicit SubBlocks(const Bytes& bytes) : m_bytes(bytes) {}
    int NextPiece(const uint8_t*& data) override {
        if (m_at >= m_bytes.size()) return -1;
        const size_t n = m_bytes[m_at++];
        if (n > m_bytes.size() - m_at) return -1;
        data = m_bytes.data() + m_at;
        m_at += n;
        return int(n);
    }

private:
    const Bytes& m_bytes;
    size_t m_at = 0;
};

// Codes of one width, in sub-blocks ended by the empty one.
Bytes Data(int width, std::initializer_list<int> codes) {
    std::vector<std::pair<int, int>> sized;
    for (int code : codes) sized.push_back({code, width});
    return fixtures::PackCodes(sized);
}

// The same without the empty sub-block: the input ends inside the data.
Bytes Cut(Bytes data) {
    data.pop_back();
    return data;
}

// Minimum code size 7 gives codes of a whole byte each while fewer than 256
// are defined: roots 0-127, clear 128, end 129, first free code 130.
constexpr int kClear = 128, kEnd = 129, kFirstFree = 130;

Bytes Codes(std::initializer_list<int> codes) { return Data(8, codes); }

TEST(GifCore, DataEndsTellCompleteFromCutShortFromDamaged) {
    using End = hs::GifDataEnd;
    using Result = hs::DecodeResult;
    struct Case {
        const char* name;
        hs::GifQuirks quirks;
        int minCodeSize;
        Bytes data;  // the sub-blocks
        size_t pixelCount;
        End end;
        Result result;
        Bytes pixels;
    } cases[] = {
        {"end code", kStrict, 7, Codes({kClear, 1, 2, kEnd}), 4, End::kEndOfData, Result::kComplete, {1, 2}},
        {"empty sub-block without an end code",
         kStrict,
         7,
         Codes({kClear, 1, 2}),
         4,
         End::kEndOfData,
         Result::kComplete,
         {1, 2}},
        {"every pixel there, the last string cut to fit",
         kStrict,
         7,
         Codes({kClear, 1, 2, kFirstFree}),
         3,
         End::kFrameFull,
         Result::kComplete,
         {1, 2, 1}},
        {"input ends inside the data: what came stands",
         kStrict,
         7,
         Cut(Codes({kClear, 3, 3})),
         4,
         End::kInputEnded,
         Result::kIncomplete,
         {3, 3}},
        {"the same over two sub-blocks of one byte, lenient",
         kLenient,
         7,
         {1, kClear, 1, 1, 1, 2},
         4,
         End::kInputEnded,
         Result::kIncomplete,
         {1, 2}},
        {"input ends before any sub-block", kLenient, 7, {}, 4, End::kInputEnded, Result::kIncomplete, {}},
        // After the clear code and one root the next free code is 130.
        {"code beyond the table stops the strict reading",
         kStrict,
         7,
         Codes({kClear, 1, 131, kEnd}),
         8,
         End::kDamaged,
         Result::kInvalid,
         {1}},
        {"and is read as the code being defined by the lenient one",
         kLenient,
         7,
         Codes({kClear, 1, 131, kEnd}),
         8,
         End::kEndOfData,
         Result::kComplete,
         {1, 1, 1}},
        {"string code right after a clear, strict",
         kStrict,
         7,
         Codes({kClear, kFirstFree, 1, kEnd}),
         4,
         End::kDamaged,
         Result::kInvalid,
         {}},
        {"string code right after a clear, lenient: root 0",
         kLenient,
         7,
         Codes({kClear, kFirstFree, 1, kEnd}),
         4,
         End::kEndOfData,
         Result::kComplete,
         {0, 1}},
        // Without a clear code first the strict reading starts as after one;
        // the lenient one takes root 0 as the string before the first code, so
        // its code 130 is "0 1" where the strict one's is "1 1".
        {"no leading clear code, strict",
         kStrict,
         7,
         Codes({1, kFirstFree, kEnd}),
         4,
         End::kEndOfData,
         Result::kComplete,
         {1, 1, 1}},
        {"no leading clear code, lenient",
         kLenient,
         7,
         Codes({1, kFirstFree, kEnd}),
         4,
         End::kEndOfData,
         Result::kComplete,
         {1, 0, 1}},
        {"minimum code size 9, strict",
         kStrict,
         9,
         Data(10, {512, 7, 513}),
         4,
         End::kBadMinCodeSize,
         Result::kInvalid,
         {}},
        {"minimum code size 9, lenient",
         kLenient,
         9,
         Data(10, {512, 7, 513}),
         4,
         End::kEndOfData,
         Result::kComplete,
         {7}},
        {"minimum code size 1", kLenient, 1, Data(2, {2, 1, 3}), 4, End::kBadMinCodeSize, Result::kInvalid, {}},
        {"minimum code size 10",
         kLenient,
         10,
         Data(11, {1024, 7, 1025}),
         4,
         End::kBadMinCodeSize,
         Result::kInvalid,
         {}},
    };
    for (const auto& c : cases) {
        SubBlocks source(c.data);
        hs::GifPixels pixels;
        const hs::GifDataEnd end = hs::DecodeGifData(c.minCodeSize, c.pixelCount, source, c.quirks, pixels);
        EXPECT_EQ(end, c.end) << c.name;
        EXPECT_EQ(hs::ResultOfGifData(end), c.result) << c.name;
        const Bytes got = pixels.Count() ? Bytes(pixels.Data(), pixels.Data() + pixels.Count()) : Bytes();
        EXPECT_EQ(got, c.pixels) << c.name;
    }
}

TEST(GifCore, FrameOutsideTheScreenIsClippedOrGrowsIt) {
    using Q = hs::GifFrameOutsideScreen;
    struct Case {
        const char* name;
        Q quirk;
        uint32_t left, top, width, height;
        uint32_t screenWidth, screenHeight;
        bool placed;
        uint32_t shownWidth, shownHeight;
        uint32_t grownWidth, grownHeight;
    } cases[] = {
        {"inside", Q::kClipToScreen, 1, 1, 4, 4, 8, 8, true, 4, 4, 8, 8},
        {"a row too many, clipped", Q::kClipToScreen, 0, 0, 8, 9, 8, 8, true, 8, 8, 8, 8},
        {"a row too many, grown", Q::kGrowScreen, 0, 0, 8, 9, 8, 8, true, 8, 9, 8, 9},
        {"wholly right of the screen", Q::kClipToScreen, 8, 0, 2, 2, 8, 8, false, 0, 0, 8, 8},
        {"empty, at the screen's edge", Q::kClipToScreen, 8, 8, 0, 0, 8, 8, true, 0, 0, 8, 8},
        {"0 x 0 screen grown to the frame", Q::kGrowScreen, 2, 3, 4, 5, 0, 0, true, 4, 5, 6, 8},
    };
    for (const auto& c : cases) {
        hs::GifImageDescriptor frame;
        frame.left = c.left;
        frame.top = c.top;
        frame.width = c.width;
        frame.height = c.height;
        hs::GifScreen screen;
        screen.width = c.screenWidth;
        screen.height = c.screenHeight;
        hs::GifShownFrame shown;
        ASSERT_EQ(hs::PlaceGifFrame(c.quirk, frame, screen, shown), c.placed) << c.name;
        if (c.placed) {
            EXPECT_EQ(shown.width, c.shownWidth) << c.name;
            EXPECT_EQ(shown.height, c.shownHeight) << c.name;
        }
        EXPECT_EQ(screen.width, c.grownWidth) << c.name;
        EXPECT_EQ(screen.height, c.grownHeight) << c.name;
    }
}

TEST(GifCore, InterlacedRowsComeInFourPassesSkippingEmptyOnes) {
    struct Case {
        uint32_t height;
        std::vector<uint32_t> rows;
    } cases[] = {
        {1, {0}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
    };
    for (const auto& c : cases) {
        hs::GifRowOrder order(c.height, true);
        std::vector<uint32_t> rows;
        for (; !order.Done() && rows.size() <= c.height; order.Advance()) rows.push_back(order.Row());
        EXPECT_EQ(rows, c.rows) << c.height;
    }
}

}  // namespace
