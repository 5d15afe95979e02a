#include "clock/clock_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "clock_test_support.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/surface.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::u16string Found(const std::u16string& name) {
    WCHAR path[262];
    for (WCHAR& c : path) c = u'?';
    path[261] = 0;
    if (!FindImageFile(name.c_str(), path, 262)) {
        EXPECT_EQ(path[0], u'?') << "destination touched";
        return u"<none>";
    }
    return path;
}

class FindImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dataHome = hs::AppDataFolder() + "/home";
        m_cwd = fs::current_path();
        m_work = hs_test::MakeTempDir("find-image-" + std::to_string(m_counter++));
        fs::current_path(m_work);
        unsetenv("HOMESCREEN_AUTORUN");
    }
    void TearDown() override {
        fs::current_path(m_cwd);
        unsetenv("HOMESCREEN_AUTORUN");
        std::error_code ignored;
        for (const std::string& f : m_cleanup) {
            fs::remove(f, ignored);
            fs::remove(fs::path(f).parent_path(), ignored);  // only when nothing else is in it
        }
    }
    std::string m_dataHome;
    fs::path m_cwd;
    std::string m_work;
    std::vector<std::string> m_cleanup;
    static inline int m_counter = 0;
};

TEST_F(FindImageFileTest, CandidatesInOrder) {
    const std::string name = "face-" + std::to_string(getpid()) + ".png";
    const std::u16string wide = hs::ToUtf16(name);

    EXPECT_EQ(Found(wide), u"<none>");

    // Only in the "windows" folder (relative, as on the device's root).
    hs_test::WriteFile(m_work + "/windows/" + name, "w");
    EXPECT_EQ(Found(wide), u"windows\\" + wide);

    // The storage card's autorun folder, cut after its first folder.
    const std::string cardHome = "/tmp/home";
    setenv("HOMESCREEN_AUTORUN", ("/tmp/card-" + std::to_string(getpid()) + "/2577/autorun.exe").c_str(), 1);
    hs_test::WriteFile(cardHome + "/" + name, "c");
    m_cleanup.push_back(cardHome + "/" + name);
    EXPECT_EQ(Found(wide), u"/tmp/home\\" + wide);

    // The application-data folder's "home" subfolder comes before both.
    hs_test::WriteFile(m_dataHome + "/" + name, "d");
    EXPECT_EQ(Found(wide), hs::ToUtf16(hs::AppDataFolder()) + u"\\home\\" + wide);

    // The name itself comes first of all.
    hs_test::WriteFile(m_work + "/" + name, "n");
    EXPECT_EQ(Found(wide), wide);
}

TEST_F(FindImageFileTest, AbsoluteNamesAndFolders) {
    std::string absolute = hs_test::WriteFile(m_work + "/faces/dial.bmp", "x");
    EXPECT_EQ(Found(hs::ToUtf16(absolute)), hs::ToUtf16(absolute));
    // Backslashed names reach the same file.
    hs_test::WriteFile(m_dataHome + "/sub/dial2.bmp", "x");
    EXPECT_EQ(Found(u"sub\\dial2.bmp"), hs::ToUtf16(hs::AppDataFolder()) + u"\\home\\sub\\dial2.bmp");
}

TEST_F(FindImageFileTest, LongNamesAreCutNotOverrun) {
    // A name of 300 units: every candidate is cut at 261 and none opens.
    EXPECT_EQ(Found(std::u16string(300, u'a')), u"<none>");
    // The destination's capacity bounds the copy.
    std::string name(250, 'b');
    hs_test::WriteFile(m_work + "/" + name, "x");
    WCHAR small[16];
    ASSERT_TRUE(FindImageFile(hs::ToUtf16(name).c_str(), small, 16));
    EXPECT_EQ(std::u16string(small), std::u16string(15, u'b'));
}

}  // namespace

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kSilver = 0xC0C0C0;
constexpr COLORREF kGreen = 0x00FF00;

// A 4 x 4 picture: white corners top-left and bottom-right, a silver pixel
// right of the top-left corner, red elsewhere.
COLORREF FacePixel(int x, int y) {
    if ((x == 0 && y == 0) || (x == 3 && y == 3)) return kWhite;
    if (x == 1 && y == 0) return kSilver;
    return kRed;
}

// The picture as a 24-bit BMP file, bottom-up rows padded to four bytes.
std::string FaceBmp() {
    const int w = 4, h = 4, row = 12;
    std::string bytes;
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    bytes += "BM";
    put32(54 + row * h);
    put16(0);
    put16(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    put16(1);
    put16(24);
    put32(0);
    put32(row * h);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = FacePixel(x, y);
            bytes.push_back(static_cast<char>(GetBValue(c)));
            bytes.push_back(static_cast<char>(GetGValue(c)));
            bytes.push_back(static_cast<char>(GetRValue(c)));
        }
    }
    return bytes;
}

// The same picture as a PNG, through a bitmap of our own.
std::string FacePng(const std::string& path) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(dc, x, y, FacePixel(x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    std::string error;
    EXPECT_TRUE(hs::WritePng(bitmap, path, &error)) << error;
    DeleteObject(bitmap);
    return path;
}

class Canvas {
public:
    Canvas() {
        m_dc = CreateCompatibleDC(0);
        m_bitmap = CreateCompatibleBitmap(m_dc, 8, 8);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all = {0, 0, 8, 8};
        HBRUSH green = CreateSolidBrush(kGreen);
        FillRect(m_dc, &all, green);
        DeleteObject(green);
    }
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

TEST(ClockImage, DecodesPngAndBmpFacesAndLeavesTheCornerColourOut) {
    const std::string dir = hs_test::MakeTempDir("faces");
    const std::string files[] = {FacePng(dir + "/face.png"), hs_test::WriteFile(dir + "/face.bmp", FaceBmp())};
    for (const std::string& file : files) {
        Canvas canvas;
        ClockImage image;
        EXPECT_FALSE(image.IsLoaded());
        EXPECT_EQ(image.CornerColour(), 0u);
        ASSERT_TRUE(image.LoadFile(canvas.dc(), hs::ToUtf16(file).c_str())) << file;
        EXPECT_TRUE(image.IsLoaded());
        EXPECT_EQ(image.Width(), 4);
        EXPECT_EQ(image.Height(), 4);
        EXPECT_EQ(image.CornerColour(), kWhite);

        // The default colour: the top-left pixel's white is left out, the
        // silver pixel is drawn like any other.
        image.DrawTransparent(canvas.dc(), 2, 2, -1, -1, kSilver);
        EXPECT_EQ(canvas.At(2, 2), kGreen) << file;
        EXPECT_EQ(canvas.At(3, 2), kSilver) << file;
        EXPECT_EQ(canvas.At(4, 3), kRed) << file;
        EXPECT_EQ(canvas.At(5, 5), kGreen) << file;
        EXPECT_EQ(canvas.At(6, 6), kGreen) << file;  // outside the picture

        // A colour of its own: red is left out, white shows.
        Canvas second;
        image.DrawTransparent(second.dc(), 0, 0, -1, -1, kRed);
        EXPECT_EQ(second.At(0, 0), kWhite) << file;
        EXPECT_EQ(second.At(1, 1), kGreen) << file;
        EXPECT_EQ(second.At(1, 0), kSilver) << file;

        // Loading again replaces the bitmap.
        EXPECT_TRUE(image.LoadFile(canvas.dc(), hs::ToUtf16(file).c_str()));
        EXPECT_EQ(image.Width(), 4);
    }
}

TEST(ClockImage, FilesThatDoNotLoadLeaveNothingToDraw) {
    const std::string dir = hs_test::MakeTempDir("bad-faces");
    const std::string notAPicture = hs_test::WriteFile(dir + "/face.bmp", "this is no picture");
    const std::string truncated = hs_test::WriteFile(dir + "/cut.bmp", FaceBmp().substr(0, 30));
    for (const std::string& file : {dir + "/missing.bmp", notAPicture, truncated}) {
        Canvas canvas;
        ClockImage image;
        EXPECT_FALSE(image.LoadFile(canvas.dc(), hs::ToUtf16(file).c_str())) << file;
        EXPECT_FALSE(image.IsLoaded());
        EXPECT_EQ(image.Width(), 0);
        image.DrawTransparent(canvas.dc(), 0, 0, -1, -1, kSilver);
        EXPECT_EQ(canvas.At(0, 0), kGreen);
    }
    // A good picture after a failed one.
    Canvas canvas;
    ClockImage image;
    EXPECT_FALSE(image.LoadFile(canvas.dc(), hs::ToUtf16(notAPicture).c_str()));
    const std::string good = FacePng(dir + "/good.png");
    EXPECT_TRUE(image.LoadFile(canvas.dc(), hs::ToUtf16(good).c_str()));
    EXPECT_EQ(image.CornerColour(), kWhite);
}

// A context of scale 2 takes the face drawn for it beside the plain one and
// shows it at the plain face's layout size; scale 1 keeps the plain face.
TEST(ClockImage, OnADenseContextTheFaceMadeForItsScale) {
    const std::string dir = hs_test::MakeTempDir("dense-face");
    const std::u16string face = hs::ToUtf16(hs_test::WriteFile(dir + "/face.bmp", FaceBmp()));
    const fixtures::Bytes dense = fixtures::SolidBmp(8, 8, 0x0000FF);
    hs_test::WriteFile(dir + "/face@2x.bmp", std::string(dense.begin(), dense.end()));
    for (int scale : {1, 2}) {
        hs_test::Surface canvas(16, 16);
        canvas.Fill(kGreen);
        hs::SetDeviceScale(canvas.dc(), scale);
        ClockImage image;
        ASSERT_TRUE(image.LoadFile(canvas.dc(), face.c_str())) << scale;
        EXPECT_EQ(image.Width(), 4 * scale);
        EXPECT_EQ(image.PixelScale(), scale);
        image.DrawTransparent(canvas.dc(), 1, 1, -1, -1, kGreen);
        hs::SetDeviceScale(canvas.dc(), 1);
        // Four layout pixels from (1, 1) on, whatever the face's pixels.
        EXPECT_EQ(canvas.Pixel(scale - 1, scale - 1), kGreen) << scale;
        EXPECT_NE(canvas.Pixel(scale, scale + 1), kGreen) << scale;
        EXPECT_NE(canvas.Pixel(5 * scale - 1, 5 * scale - 1), kGreen) << scale;
        EXPECT_EQ(canvas.Pixel(5 * scale, 5 * scale - 1), kGreen) << scale;
        if (scale == 2) EXPECT_EQ(canvas.Pixel(2, 2), RGB(0, 0, 255)) << "the dense face's own pixels";
    }
}

// A dense face that does not decode gives way to the plain one and is said
// once, also when the plain face fails too and is tried on every paint.
TEST(ClockImage, ADamagedDenseFaceGivesWayToThePlainOneSaidOnce) {
    const std::string dir = hs_test::MakeTempDir("damaged-dense-face");
    const std::string trace = dir + "/trace.txt";
    hs_test::WriteFile(dir + "/good.bmp", FaceBmp());
    hs_test::WriteFile(dir + "/bad.bmp", "this is no picture");
    for (const char* name : {"good", "bad"}) hs_test::WriteFile(dir + "/" + name + "@2x.bmp", "BM no picture");
    setenv("HOMESCREEN_TRACE", trace.c_str(), 1);
    for (const char* name : {"good", "bad"}) {
        const std::u16string face = hs::ToUtf16(dir + "/" + name + ".bmp");
        hs_test::Surface canvas(16, 16);
        hs::SetDeviceScale(canvas.dc(), 2);
        ClockImage image;
        for (int paint = 0; paint < 2; ++paint) {
            EXPECT_EQ(image.LoadFile(canvas.dc(), face.c_str()), std::string(name) == "good") << name;
            EXPECT_EQ(image.PixelScale(), 1) << name;
        }
    }
    unsetenv("HOMESCREEN_TRACE");
    const std::string traced = hs_test::ReadFile(trace);
    for (const char* name : {"good", "bad"}) {
        const std::string said = dir + "/" + name + "@2x.bmp";
        EXPECT_NE(traced.find(said), std::string::npos) << traced;
        EXPECT_EQ(traced.find(said), traced.rfind(said)) << traced;
    }
}

}  // namespace
