// Icons by name from a small icon theme laid out under a temporary
// XDG_DATA_DIRS, with GTK's settings.ini naming it as the current theme.
#include "template/icon_theme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "image/image_cache.h"
#include "image/px_image.h"
#include "platform/base/wide_string.h"
#include "platform/picture/picture_readers.h"
#include "platform/picture/svg_icons.h"
#include "platform/shell/shell.h"
#include "template/icon_item.h"
#include "template/template_tree.h"
#include "tests/support/test_env.h"
#include "tests/template/xml_fixture.h"

namespace {

// Creates a folder and its parents from the top down: "/a/b/c" makes "/a", then "/a/b", then the
// whole path after the loop. The search starts at 1 to skip the root slash. Results are ignored
// because mkdir simply fails for a folder that already exists.
void MakeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// Makes the parent folders first, so a fixture file can be placed anywhere in the tree with one
// call.
void Put(const std::string& path, const std::string& text) {
    MakeDirs(path.substr(0, path.rfind('/')));
    hs_test::WriteFile(path, text);
}

// Sets the variables for the test's lifetime and puts back what was there.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        // Only the first Set of a name saves the old value. A test that sets XDG_CONFIG_HOME again
        // after SetUp would otherwise save the fixture's value and restore that one at the end.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (const auto& [name, old] : m_saved) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // The bool tells a variable that was unset from one that was set to an empty string; the
    // destructor unsets the first and restores the second.
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

// Theme "Test" (current, inheriting "Middle", which inherits "Test" again)
// and hicolor, in a data folder of their own.
class IconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = hs_test::MakeTempDir("icon-theme");
        const std::string share = m_root + "/share/icons";
        m_png = hs_test::ReadFile(std::string(HS_TEST_DATA_DIR) + "/png/icon_alpha_4x4.png");
        Put(share + "/Test/index.theme",
            "[Icon Theme]\nName=Test\nInherits=Middle\n"
            "Directories=16x16/status,24x24/status,48x48/apps,scalable/status\n"
            "[16x16/status]\nSize=16\nType=Fixed\n"
            "[24x24/status]\nSize=24\n"  // Threshold, 2 by default: 22 to 26
            "[48x48/apps]\nSize=48\nType=Fixed\n"
            "[scalable/status]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        Put(share + "/Middle/index.theme",
            "[Icon Theme]\nInherits=Test\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n");
        Put(share + "/hicolor/index.theme",
            "[Icon Theme]\nDirectories=16x16/apps,32x32/apps,32x32@2/apps\n"
            "[16x16/apps]\nSize=16\nType=Fixed\n[32x32/apps]\nSize=32\nType=Fixed\n"
            "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
        Put(share + "/Test/16x16/status/appointment-soon.png", m_png);
        Put(share + "/Test/24x24/status/appointment-soon.png", m_png);
        Put(share + "/Test/48x48/apps/big-only.png", m_png);
        Put(share + "/Test/scalable/status/vector-only.svg", "<svg/>");
        // A symbolic icon as themes ship it: its SVG, and drawn out for
        // programs that read no SVG.
        Put(share + "/Test/16x16/status/go-next-symbolic.svg", "<svg/>");
        Put(share + "/Test/16x16/status/go-next-symbolic.symbolic.png", m_png);
        Put(share + "/Test/16x16/status/plain.symbolic.png", m_png);
        Put(share + "/Middle/32x32/apps/from-parent.png", m_png);
        Put(share + "/Test/16x16/status/mail-unread.xpm", "/* XPM */");
        Put(share + "/hicolor/16x16/apps/mail-unread.png", m_png);
        Put(share + "/hicolor/32x32@2/apps/scaled-only.png", m_png);
        Put(m_root + "/config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name = Test\n");
        m_env.Set("XDG_DATA_DIRS", m_root + "/share");
        m_env.Set("XDG_DATA_HOME", m_root + "/data-home");
        m_env.Set("HOME", m_root + "/home");
        m_env.Set("XDG_CONFIG_HOME", m_root + "/config");
        m_env.Set("XDG_CONFIG_DIRS", m_root + "/etc");
    }

    std::string Icons() const { return m_root + "/share/icons"; }

    std::string m_root;
    std::string m_png;
    Environment m_env;
};

TEST_F(IconThemeTest, FindsByNameSizeAndTheme) {
    struct Case {
        const char* name;
        int size;
        const char* found;  // under the icons folder; empty: nothing
    } cases[] = {
        {"appointment-soon", 16, "/Test/16x16/status/appointment-soon.png"},
        {"appointment-soon", 23, "/Test/24x24/status/appointment-soon.png"},  // within the threshold
        {"appointment-soon", 20, "/Test/24x24/status/appointment-soon.png"},  // the closest: 4 from 16, 2 from 22
        {"big-only", 16, "/Test/48x48/apps/big-only.png"},                    // no match: the closest
        {"from-parent", 16, "/Middle/32x32/apps/from-parent.png"},            // through Inherits
        {"mail-unread", 16, "/hicolor/16x16/apps/mail-unread.png"},           // Test's is XPM
        {"scaled-only", 32, "/hicolor/32x32@2/apps/scaled-only.png"},         // only a scale-2 folder has it
        {"vector-only", 16, ""},
        {"go-next-symbolic", 16, "/Test/16x16/status/go-next-symbolic.symbolic.png"},
        {"plain", 16, ""},  // only a symbolic name has a symbolic PNG
        {"no-such-icon", 16, ""},
        {"../hicolor/16x16/apps/mail-unread", 16, ""},
        {"", 16, ""},
    };
    for (const Case& c : cases) {
        IconThemeLookup found = FindThemeIcon(c.name, c.size);
        EXPECT_EQ(found.path, *c.found ? Icons() + c.found : std::string()) << c.name << " " << c.size;
    }
    EXPECT_EQ(FindThemeIcon("vector-only", 16).passedOver,
              std::vector<std::string>{Icons() + "/Test/scalable/status/vector-only.svg"});
    EXPECT_EQ(FindThemeIcon("mail-unread", 16).passedOver,
              std::vector<std::string>{Icons() + "/Test/16x16/status/mail-unread.xpm"});
}

TEST_F(IconThemeTest, WithoutACurrentThemeHicolorServes) {
    // No settings.ini exists there, so no current theme is named. An icon held by Test alone is
    // then not found, and Test's XPM is not reported as passed over, because that theme is not
    // searched.
    m_env.Set("XDG_CONFIG_HOME", m_root + "/no-config");
    EXPECT_EQ(FindThemeIcon("appointment-soon", 16).path, "");
    EXPECT_EQ(FindThemeIcon("mail-unread", 16).path, Icons() + "/hicolor/16x16/apps/mail-unread.png");
    EXPECT_TRUE(FindThemeIcon("mail-unread", 16).passedOver.empty());
}

// GNOME names its theme in its own settings and writes no settings.ini: the
// user's choice there comes first, and with no choice anywhere the desktop's
// default theme serves before hicolor.
TEST_F(IconThemeTest, TheDesktopsSettingsNameTheTheme) {
    // The schemas are the system's, found beside the data folders the
    // fixture replaced.
    m_env.Set("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
    const std::string fallback = hs::DesktopIconThemeSetting().name;
    if (fallback.empty()) GTEST_SKIP() << "no desktop interface settings installed";
    Put(Icons() + "/" + fallback + "/index.theme",
        "[Icon Theme]\nDirectories=16x16/actions\n[16x16/actions]\nSize=16\nType=Fixed\n");
    Put(Icons() + "/" + fallback + "/16x16/actions/document-open.png", m_png);
    m_env.Set("XDG_CONFIG_HOME", m_root + "/no-config");
    EXPECT_EQ(FindThemeIcon("document-open", 16).path, Icons() + "/" + fallback + "/16x16/actions/document-open.png");

    // The user's choice, kept by a settings store, over settings.ini's.
    const std::string gnome = m_root + "/gnome-config";
    Put(gnome + "/glib-2.0/settings/keyfile", "[org/gnome/desktop/interface]\nicon-theme='Test'\n");
    Put(gnome + "/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name = " + fallback + "\n");
    m_env.Set("XDG_CONFIG_HOME", gnome);
    m_env.Set("GSETTINGS_BACKEND", "keyfile");
    EXPECT_EQ(FindThemeIcon("appointment-soon", 16).path, Icons() + "/Test/16x16/status/appointment-soon.png");
}

// A FIFO where a settings file or a theme's index is looked for holds
// nothing up: it is passed over (the settings file, read by name, is named).
TEST_F(IconThemeTest, AFifoForASettingsOrIndexFileIsPassedOver) {
    const std::string settings = m_root + "/config/gtk-3.0/settings.ini", index = Icons() + "/hicolor/index.theme";
    // Each file is removed first because mkfifo fails when the path already exists.
    for (const std::string& path : {settings, index}) {
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    testing::internal::CaptureStderr();
    // Opening a FIFO for reading blocks until a writer comes, so the lookup runs on its own thread
    // and the test can give up waiting after a minute.
    auto lookup = std::async(std::launch::async, [] { return FindThemeIcon("mail-unread", 16); });
    const bool done = lookup.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A non-blocking open for writing succeeds when a reader is waiting, and closing it again
    // gives that reader end of file. Without a reader the open returns -1 and the close does
    // nothing. The future's get below would hang if the thread were not freed.
    if (!done) {
        // Free the reader that waits for a writer, so the test ends.
        for (const std::string& path : {settings, index}) close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const IconThemeLookup found = lookup.get();
    // The capture is ended before the assertion that may leave the test, so stderr is not left
    // redirected for the tests that follow.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << "the lookup waited on a FIFO";
    EXPECT_EQ(found.path, "") << "no current theme, and hicolor without its index";
    EXPECT_NE(said.find(settings + ": a FIFO, not a regular file\n"), std::string::npos) << said;
}

// Every icon looks at the same index and settings files: each is parsed
// once while it stays the same, and again when it changes. One larger than
// any theme's is not read, and named once with the limit.
TEST_F(IconThemeTest, ThemeFilesAreParsedOnceAndBounded) {
    const size_t before = IconThemeFilesParsed();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(FindThemeIcon("from-parent", 16).path, Icons() + "/Middle/32x32/apps/from-parent.png");
    // settings.ini, Test's and Middle's index: read at the first icon only.
    EXPECT_EQ(IconThemeFilesParsed() - before, 3u);

    const std::string index = Icons() + "/Middle/index.theme";
    const std::string theme = "[Icon Theme]\nInherits=Test\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n";
    Put(index, std::string(1 << 20, '#') + "\n" + theme);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindThemeIcon("from-parent", 16).path, "");
    EXPECT_EQ(FindThemeIcon("from-parent", 16).path, "");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = index + ": larger than the 1 MiB an icon theme or settings file may have; not read\n";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;

    Put(index, theme);
    EXPECT_EQ(FindThemeIcon("from-parent", 16).path, Icons() + "/Middle/32x32/apps/from-parent.png");
}

// Each icon looks in every folder a theme lists: a folder listed many times
// is looked in once, and past the bound of folders the rest are passed over,
// said once.
TEST_F(IconThemeTest, AThemesFoldersAreBounded) {
    const std::string index = Icons() + "/Middle/index.theme";
    std::string repeated;
    for (int i = 0; i < 5000; ++i) repeated += "32x32/apps,";
    Put(index, "[Icon Theme]\nDirectories=" + repeated + "64x64/apps\n[32x32/apps]\nSize=32\n[64x64/apps]\nSize=64\n");
    Put(Icons() + "/Middle/64x64/apps/only-large.png", m_png);
    EXPECT_EQ(FindThemeIcon("only-large", 16).path, Icons() + "/Middle/64x64/apps/only-large.png");

    std::string many, groups;
    for (int i = 0; i < 2000; ++i) {
        many += "f" + std::to_string(i) + ",";
        groups += "[f" + std::to_string(i) + "]\nSize=16\n";
    }
    Put(index, "[Icon Theme]\nDirectories=" + many + "32x32/apps\n" + groups + "[32x32/apps]\nSize=32\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindThemeIcon("from-parent", 16).path, "");
    EXPECT_EQ(FindThemeIcon("from-parent", 16).path, "");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = index + ": lists more than 1024 icon folders; only the first 1024 are looked in\n";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
}

TEST_F(IconThemeTest, AnIconElementNamesItsIcon) {
    // Messages about icons that give no image go to this file, which the loop below reads back.
    // The third row has both a filename and a name: the filename wins even though its file does
    // not exist and the named icon does.
    const std::string trace = m_root + "/trace.txt";
    m_env.Set("HOMESCREEN_TRACE", trace);
    ImageCache cache;
    struct Case {
        const char16_t* element;
        const char* file;  // how the resolved name ends; empty: no image
        const char* traced;
    } cases[] = {
        {u"<icon name='appointment-soon' iconsize='small'/>", "16x16/status/appointment-soon.png", ""},
        {u"<icon name='appointment-soon' iconsize='24'/>", "24x24/status/appointment-soon.png", ""},
        {u"<icon filename='/no/such.gif' name='appointment-soon'/>", "/no/such.gif", "such.gif: Null File Handle"},
        {u"<icon name='vector-only'/>", "", "vector-only.svg passed over: only PNG icons are read"},
        {u"<icon name='nothing-here'/>", "", "Icon nothing-here: no PNG icon of that name in the icon themes"},
    };
    for (const Case& c : cases) {
        template_test::XmlDoc doc(c.element);
        TemplateNode node;
        std::memset(&node, 0, sizeof node);
        ASSERT_EQ(ParseIconItem(doc.root(), &node, &cache), S_OK);
        const std::string name = hs::ToUtf8(node.text);
        // The node holds its path with backslashes, while the table uses the host's slashes, so a
        // converted copy is compared.
        std::string host = name;
        for (char& ch : host)
            if (ch == '\\') ch = '/';
        if (*c.file) {
            const size_t length = std::strlen(c.file);
            EXPECT_TRUE(host.size() >= length && host.compare(host.size() - length, length, c.file) == 0) << host;
        } else {
            EXPECT_EQ(node.image, nullptr) << template_test::Narrow(c.element);
        }
        // The whole trace is searched, including lines from earlier rows. That works because the
        // three expected texts name different files or icons.
        if (*c.traced) {
            EXPECT_NE(hs_test::ReadFile(trace).find(c.traced), std::string::npos) << c.traced << "\n"
                                                                                  << hs_test::ReadFile(trace);
        }
    }
    // The named icon is loaded as a PNG; one larger than the size asked (the
    // theme's closest folder held no smaller one) is scaled down to it, while
    // a PNG named by its file keeps its own size.
    const std::string file = Icons() + "/Test/16x16/status/appointment-soon.png";
    // The PNG is 4 by 4 pixels whatever its folder is called. Asking for small, which is 16,
    // leaves it at 4, so images are not enlarged; asking for 2 shrinks the named icon, but not the
    // one given by filename.
    struct Sized {
        std::u16string element;
        DWORD width;
    } sized[] = {
        {u"<icon name='appointment-soon' iconsize='small'/>", 4},
        {u"<icon name='appointment-soon' iconsize='2'/>", 2},
        {u"<icon filename='" + hs::ToUtf16(file) + u"' iconsize='2'/>", 4},
    };
    for (const Sized& c : sized) {
        template_test::XmlDoc doc(c.element.c_str());
        TemplateNode node;
        std::memset(&node, 0, sizeof node);
        ASSERT_EQ(ParseIconItem(doc.root(), &node, &cache), S_OK);
        ASSERT_NE(node.image, nullptr) << template_test::Narrow(c.element.c_str());
        EXPECT_EQ(node.imageType, int32_t(IMAGE_TYPE_PNG));
        EXPECT_EQ(node.image->GetWidth(), c.width) << template_test::Narrow(c.element.c_str());
        EXPECT_EQ(node.image->GetHeight(), c.width) << template_test::Narrow(c.element.c_str());
    }
}

// The width of a PNG file, from its header.
long PngWidth(const std::string& path) {
    const std::string bytes = hs_test::ReadFile(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return -1;
    long width = 0;
    for (int i = 16; i < 20; ++i) width = width * 256 + static_cast<unsigned char>(bytes[i]);
    return width;
}

constexpr char kRedSquare[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 8'><rect width='8' height='8' fill='#FF0000'/></svg>";

TEST_F(IconThemeTest, AnIconThatOnlyAnSvgGivesIsDrawnOutAtItsSizeAndKept) {
    const std::string svg = Icons() + "/Test/scalable/status/red-square.svg";
    Put(svg, kRedSquare);
    ImageCache cache;
    template_test::XmlDoc doc(u"<icon name='red-square' iconsize='16'/>");
    TemplateNode node;
    std::memset(&node, 0, sizeof node);
    ASSERT_EQ(ParseIconItem(doc.root(), &node, &cache), S_OK);
    ASSERT_NE(node.image, nullptr);
    EXPECT_EQ(node.imageType, int32_t(IMAGE_TYPE_PNG));
    EXPECT_EQ(node.image->GetWidth(), 16u);
    std::string drawn = hs::ToUtf8(node.text);
    for (char& ch : drawn)
        if (ch == '\\') ch = '/';
    EXPECT_EQ(drawn.rfind(std::string(std::getenv("XDG_CACHE_HOME")) + "/", 0), 0u) << drawn;
    // Red and opaque from edge to edge: the view box fills the square.
    const std::string bytes = hs_test::ReadFile(drawn);
    hs::Picture picture;
    std::string error;
    ASSERT_TRUE(hs::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture, error)) << error;
    for (const size_t at : {size_t(0), size_t(4 * (8 * 16 + 8)), picture.rgba.size() - 4})
        EXPECT_EQ(std::vector<uint8_t>(picture.rgba.begin() + at, picture.rgba.begin() + at + 4),
                  (std::vector<uint8_t>{255, 0, 0, 255}))
            << at;

    // The same again is the kept picture; a dense screen's lies beside it.
    const hs::SvgIconPicture dense = hs::DrawSvgIcon(svg, 16, 2);
    EXPECT_EQ(dense.path, drawn);
    EXPECT_EQ(PngWidth(drawn), 16);
    EXPECT_EQ(PngWidth(drawn.substr(0, drawn.size() - 4) + "@2x.png"), 32);
    // Another drawing of the file, once it changed.
    Put(svg, std::string(kRedSquare) + "\n");
    const hs::SvgIconPicture changed = hs::DrawSvgIcon(svg, 16, 1);
    EXPECT_FALSE(changed.path.empty()) << changed.refused;
    EXPECT_NE(changed.path, drawn);
}

TEST_F(IconThemeTest, AnSvgThatCannotBeDrawnIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        int size, scale;
        const char* reason;
    };
    const Case cases[] = {
        {"<svg/>", 16, 1, "it has no size (width and height, or a viewBox)"},
        {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect", 16, 1, "not SVG that parses: "},
        {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><!--" + std::string(1 << 20, ' ') + "--></svg>",
         16, 1, "larger than the 1 MiB an SVG icon may have"},
        {kRedSquare, 512, 3, "1536 pixels is more than the 1024 an SVG icon is drawn at"},
    };
    const std::string svg = m_root + "/refused.svg";
    for (const Case& c : cases) {
        hs_test::WriteFile(svg, c.text);
        std::string why;
        EXPECT_FALSE(hs::CheckSvgIcon(svg, c.size, c.scale, &why)) << c.reason;
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        const hs::SvgIconPicture drawn = hs::DrawSvgIcon(svg, c.size, c.scale);
        EXPECT_EQ(drawn.path, "");
        EXPECT_EQ(drawn.refused.rfind(c.reason, 0), 0u) << drawn.refused;
    }
    // A cache folder that others may write in keeps nothing: what it would
    // hold could be planted there.
    hs_test::WriteFile(svg, kRedSquare);
    const std::string folder = std::string(std::getenv("XDG_CACHE_HOME")) + "/homescreen";
    MakeDirs(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const hs::SvgIconPicture unkept = hs::DrawSvgIcon(svg, 20, 1);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(unkept.path, "");
    EXPECT_EQ(unkept.refused, "the user's cache folder cannot keep its picture");
    EXPECT_FALSE(hs::DrawSvgIcon(svg, 20, 1).path.empty());
}

}  // namespace
