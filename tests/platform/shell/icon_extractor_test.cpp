/*
 * Tests how icons are taken from programs, icon files and shortcuts, first through ExtractIconExW
 * and then through PxImageICR. The icon images are solid colours, so the centre pixel tells which
 * group and size was chosen. Files are written to a temporary place and loaded by path, and the
 * helpers turn failure into width 0 or CLR_INVALID. The screen scale and the registry outlast a
 * single call: the scaling test sets the scale back to 1, and the shortcut test stores its key
 * before the load that needs it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixtures.h"
#include "tests/support/gdi_probe.h"
#include "image/px_image_icr.h"
#include "tests/support/pe_fixture.h"
#include "platform/base/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_images.h"
#include "platform/gdi/gdi_host.h"
#include "tests/support/surface.h"

using namespace fixtures;

namespace {

struct IconPixels {
    int width = 0;
    COLORREF center = CLR_INVALID;
};

// GetIconInfo hands over bitmaps that must be deleted here; the icon itself stays with the caller.
IconPixels Inspect(HICON icon) {
    IconPixels out;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return out;
    probe::Bitmap color = probe::Read(info.hbmColor);
    out.width = color.width;
    if (color.width) out.center = color.at(color.width / 2, color.height / 2);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

}  // namespace

TEST(IconExtractor, ProgramIconsByIndexAndSize) {
    // The data directories lie at different offsets in 32- and 64-bit programs, so the way to the
    // resources is tested in both.
    for (bool pe64 : {false, true}) {
        std::u16string path = probe::Wide(probe::TempFile("tool.exe", TwoGroupProgram(pe64)));
        // Index -1 without output arrays asks for the number of icon groups.
        EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 2u) << pe64;
        struct Case {
            int index;
            COLORREF large, small;
        } cases[] = {{0, kGreen, kRed}, {1, kYellow, kBlue}};
        for (const auto& c : cases) {
            HICON large = 0, small = 0;
            ASSERT_EQ(ExtractIconExW(path.c_str(), c.index, &large, &small, 1), 1u) << pe64 << " " << c.index;
            IconPixels l = Inspect(large), s = Inspect(small);
            EXPECT_EQ(l.width, 32);
            EXPECT_EQ(l.center, c.large) << pe64 << " " << c.index;
            EXPECT_EQ(s.width, 16);
            EXPECT_EQ(s.center, c.small) << pe64 << " " << c.index;
            DestroyIcon(large);
            DestroyIcon(small);
        }
        HICON beyond = 0;
        EXPECT_EQ(ExtractIconExW(path.c_str(), 2, &beyond, nullptr, 1), 0u);
        EXPECT_EQ(beyond, 0u);
    }
}

TEST(IconExtractor, IconFilesAndScaling) {
    std::u16string path =
        probe::Wide(probe::TempFile("two.ico", IcoFile({SolidIconImage(16, 0xFF0000), SolidIconImage(48, 0x0000FF)})));
    HICON large = 0, small = 0;
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, &large, &small, 1), 1u);
    IconPixels l = Inspect(large), s = Inspect(small);
    EXPECT_EQ(l.width, 32);  // from the 48 one, shrunk
    EXPECT_EQ(l.center, kBlue);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.center, kRed);
    DestroyIcon(large);
    DestroyIcon(small);
    // The two entries are sizes of one icon, so index 1 is already out of range.
    EXPECT_EQ(ExtractIconExW(path.c_str(), 1, &large, nullptr, 1), 0u);
}

TEST(IconExtractor, OnAScaledScreenASmallIconTakesTheLargerEntry) {
    struct Case {
        const char* name;
        std::vector<IconImage> entries;
        int imageWidth;  // of the 16-pixel icon's bitmaps at scale 2
        COLORREF drawn;
    } cases[] = {
        {"16 and 32", {SolidIconImage(16, 0xFF0000), SolidIconImage(32, 0x0000FF)}, 32, kBlue},
        {"16 only", {SolidIconImage(16, 0xFF0000)}, 16, kRed},
        // Nothing of 32 or more: the entry of scale 1, not the 24 squeezed.
        {"16 and 24", {SolidIconImage(24, 0x0000FF), SolidIconImage(16, 0xFF0000)}, 16, kRed},
        {"16 and 48", {SolidIconImage(16, 0xFF0000), SolidIconImage(48, 0x0000FF)}, 32, kBlue},
    };
    ASSERT_TRUE(hs::SetScreenScale(2));
    for (const auto& c : cases) {
        std::u16string path = probe::Wide(probe::TempFile("scaled.ico", IcoFile(c.entries)));
        HICON small = 0;
        ASSERT_EQ(ExtractIconExW(path.c_str(), 0, nullptr, &small, 1), 1u) << c.name;
        EXPECT_EQ(Inspect(small).width, c.imageWidth) << c.name;
        // Drawn at its own size on a context of scale 2: 16 layout pixels,
        // 32 device pixels, from (1, 1) on.
        hs_test::Surface screen(40, 40);
        screen.Fill(kGreen);
        hs::SetDeviceScale(screen.dc(), 2);
        ASSERT_TRUE(DrawIconEx(screen.dc(), 1, 1, small, 0, 0, 0, 0, DI_NORMAL)) << c.name;
        hs::SetDeviceScale(screen.dc(), 1);
        // Layout (1, 1) is device (2, 2) at scale 2, and 16 layout pixels cover device pixels 2 to
        // 33. The points just inside and outside both corners show that a 16-pixel image is
        // doubled and a 32-pixel one is not.
        EXPECT_EQ(screen.Pixel(1, 1), kGreen) << c.name;
        EXPECT_EQ(screen.Pixel(2, 2), c.drawn) << c.name;
        EXPECT_EQ(screen.Pixel(33, 33), c.drawn) << c.name;
        EXPECT_EQ(screen.Pixel(34, 34), kGreen) << c.name;
        DestroyIcon(small);
    }
    // Other tests expect 16- and 32-pixel bitmaps, so the scale must not stay at 2.
    ASSERT_TRUE(hs::SetScreenScale(1));
    // At scale 1 the small icon is the 16-pixel entry again.
    std::u16string path = probe::Wide(probe::TempFile("scaled.ico", IcoFile(cases[0].entries)));
    HICON small = 0;
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, nullptr, &small, 1), 1u);
    EXPECT_EQ(Inspect(small).width, 16);
    EXPECT_EQ(Inspect(small).center, kRed);
    DestroyIcon(small);
}

TEST(IconExtractor, DamagedFilesGiveNoIcon) {
    // The offsets below fit the 32-bit form: its data directories begin 96 bytes into the optional
    // header, against 112 in the 64-bit one.
    Bytes good = TwoGroupProgram(false);
    std::vector<PeResource> looping = {{3, 1, SolidIconDib(16, 0xFF0000)}, {14, 100, GroupIcon({{16, 1}}, {{1, 40}})}};
    Bytes noSignature = good;
    noSignature[0x40] = 'X';
    Bytes lfanewBeyond = good;
    // Adding the 24 bytes of signature and file header gives 0x80000008, past the signed 32-bit
    // range, so a signed bounds check that adds first would wrap.
    PutAt(lfanewBeyond, 0x3C, 0x7FFFFFF0);
    Bytes sectionsBeyond = good;
    sectionsBeyond[0x40 + 6] = 0xFF;  // 255 sections claimed
    Bytes resourceBeyond = good;
    // From the PE header at 0x40, 24 skips the signature and file header, 96 leads to the data
    // directories and 16 skips two entries of 8 bytes to reach the resources.
    PutAt(resourceBeyond, 0x40 + 24 + 96 + 16, 0x00F00000);  // resource RVA in no section
    Bytes entriesBeyond = good;
    // At 8 bytes an entry, 65535 entries would take 524280 bytes.
    entriesBeyond[0x200 + 14] = 0xFF;  // root claims 65535 entries
    entriesBeyond[0x200 + 15] = 0xFF;
    const std::pair<const char*, Bytes> cases[] = {
        {"resource directory that loops", BuildPe(false, looping, true)},
        {"no PE signature", noSignature},
        {"header offset beyond the file", lfanewBeyond},
        {"section table beyond the file", sectionsBeyond},
        {"resources in no section", resourceBeyond},
        {"directory entries beyond the section", entriesBeyond},
        {"cut in the resources", Bytes(good.begin(), good.begin() + 0x200 + 40)},
        {"cut in the headers", Bytes(good.begin(), good.begin() + 0x60)},
        {"not a picture", {'M', 'Z'}},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        std::u16string path = probe::Wide(probe::TempFile("bad.exe", bytes));
        HICON large = 0;
        EXPECT_EQ(ExtractIconExW(path.c_str(), 0, &large, nullptr, 1), 0u) << name;
        EXPECT_EQ(large, 0u) << name;
    }
    HICON none = 0;
    EXPECT_EQ(ExtractIconExW(u"/no/such/program.exe", 0, &none, nullptr, 1), 0u);
}

namespace {

std::u16string ProgramPath() {
    static std::string path = probe::TempFile("app.exe", TwoGroupProgram(true));
    return probe::Wide(path);
}

// The 40 x 40 target is larger than either icon size, so the centre, (8, 8) or (16, 16), lies
// inside it.
COLORREF DrawnCenter(PxImageICR& image) {
    HDC dc = CreateCompatibleDC(0);
    BITMAPINFOHEADER h = {40, 40, 40, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, 0, 0);
    HGDIOBJ old = SelectObject(dc, target);
    COLORREF c = image.Draw(dc, 0, 0, 5, 5, 0) ? GetPixel(dc, int(image.GetWidth()) / 2, int(image.GetHeight()) / 2)
                                                : CLR_INVALID;
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return c;
}

// The size is set before Load, which picks the icon by it. CLR_INVALID covers a failed load and a
// failed draw alike, and size is written after a successful load alone.
COLORREF LoadAndDraw(const std::u16string& name, DWORD requested, DWORD* size = nullptr) {
    PxImageICR image;
    image.SetRequestedSize(requested);
    if (!image.Load(name.c_str())) return CLR_INVALID;
    if (size) *size = image.GetWidth();
    return DrawnCenter(image);
}

std::u16string Shortcut(const std::string& line) {
    return probe::Wide(probe::TempFile("link.lnk", Bytes(line.begin(), line.end())));
}

}  // namespace

TEST(ProgramIconImage, SizeIndexAndDrawing) {
    DWORD size = 0;
    EXPECT_EQ(LoadAndDraw(ProgramPath(), 16, &size), kRed);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(LoadAndDraw(ProgramPath(), 20, &size), kGreen);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(LoadAndDraw(ProgramPath() + u",1", 32), kYellow);
    EXPECT_EQ(LoadAndDraw(ProgramPath() + u",1", 16), kBlue);

    // SetFrame(1) before Load selects the second group, as the suffix ",1" does in the path.
    PxImageICR indexed;
    indexed.SetFrame(1);
    ASSERT_TRUE(indexed.Load(ProgramPath().c_str()));
    EXPECT_EQ(DrawnCenter(indexed), kYellow);

    EXPECT_EQ(LoadAndDraw(u"/no/such/program.exe", 32), CLR_INVALID);
    EXPECT_EQ(LoadAndDraw(u"", 32), CLR_INVALID);
    // 256 + 4 = 260 characters leave no room for the terminator in MAX_PATH.
    EXPECT_EQ(LoadAndDraw(std::u16string(256, u'a') + u".exe", 32), CLR_INVALID);
    PxImageICR empty;
    EXPECT_FALSE(empty.Draw(0, 0, 0, -1, -1, 0));
    EXPECT_FALSE(empty.Load(nullptr));
}

TEST(ProgramIconImage, ShortcutsLeadToTheirIcons) {
    const std::string program = hs::ToUtf8(ProgramPath());
    std::u16string iconFile = probe::Wide(probe::TempFile("pair.exe", TwoGroupProgram(false)));
    HKEY key = 0;
    // A target that begins with a colon is looked up under Rai, where value 1 names the file with
    // the icon.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Rai\\:MSCONTACTS", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(iconFile.c_str()),
                   DWORD((iconFile.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    // A line is a count, '#', the target with its arguments and, after '?', an icon file that goes
    // before the target. The count must be there but need not match the length: 10 stands before
    // :MSCONTACTS, which has 11 characters. As /bin/true has no icon, yellow can come only from
    // the part after '?'.
    struct Case {
        const char* name;
        std::string line;
        COLORREF large;
    } cases[] = {
        {"quoted target with arguments", "23#\"" + program + "\" --start now", kGreen},
        // The target ends at the quote that closes the first one, not at the last.
        {"quoted target with a quoted argument", "40#\"" + program + "\" \"some argument\"", kGreen},
        {"plain target with arguments", "23#" + program + " -x", kGreen},
        {"icon part with index", "40#/bin/true?" + hs::ToUtf8(iconFile) + ",1", kYellow},
        {"quoted icon part", "40#/bin/true?\"" + hs::ToUtf8(iconFile) + "\",1\r\n", kYellow},
        {"shell command from the registry", "10#:MSCONTACTS", kGreen},
        {"shell command not registered", "10#:NOTHING", CLR_INVALID},
        {"no count", "#" + program, CLR_INVALID},
        {"field too long", "1#" + std::string(300, 'x'), CLR_INVALID},
        {"target without icon", "3#/bin/true", CLR_INVALID},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadAndDraw(Shortcut(c.line), 32), c.large) << c.name;
}

TEST(ProgramIconImage, CopiesNeverShareTheHandle) {
    PxImageICR original;
    ASSERT_TRUE(original.Load(ProgramPath().c_str()));
    {
        // A copy keeps the width but no handle; with a shared one, the first destructor would
        // destroy the icon under the other object.
        PxImageICR copy(original);
        EXPECT_EQ(copy.GetIcon(), 0u);
        EXPECT_EQ(copy.GetWidth(), 32u);
        PxImageICR assigned;
        ASSERT_TRUE(assigned.Load(ProgramPath().c_str()));
        // The target already holds an icon, so assignment must let go of that one and still not
        // take over the other.
        assigned = original;
        EXPECT_EQ(assigned.GetIcon(), 0u);
    }
    EXPECT_EQ(DrawnCenter(original), kGreen);  // still alive after the copies went
    HICON first = original.GetIcon();
    ASSERT_TRUE(original.Load(ProgramPath().c_str()));
    // Loading again must release the former icon. Its value may be given to the new one, so a live
    // first counts as a leak just when it is not the current handle.
    EXPECT_FALSE(hs::LookupHandle(first, hs::HandleKind::Icon) && first != original.GetIcon());
}
