/*
 * Drives the registry calls against a text file and checks both sides: what the calls return and
 * what the file holds. The fixture gives each test a fresh folder and names the file through
 * HOMESCREEN_REGISTRY, so a test that wants another file must call UseFile before its next
 * registry call. Some tests write through the calls and read the text, others write the text by
 * hand and read it through the calls. Expected complaints on stderr are captured and mostly
 * compared. The last test starts writer processes, which find the same file through the inherited
 * environment.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "tests/support/test_env.h"

// Passed on to the spawned writers, so that they inherit HOMESCREEN_REGISTRY as UseFile set it.
extern char** environ;

namespace {

// The UTF-16 bytes of a text as a REG_SZ value holds them, with the closing NUL unless told
// otherwise: "abc" gives 8 bytes, or 6 without it. The terminator is simply the zeros left after
// the copy.
std::vector<BYTE> Bytes(std::u16string_view text, bool terminated = true) {
    std::vector<BYTE> out((text.size() + (terminated ? 1 : 0)) * 2, 0);
    std::memcpy(out.data(), text.data(), text.size() * 2);
    return out;
}

// Each test works on a registry file of its own.
class RegistryTest : public ::testing::Test {
protected:
    // Only names the file; nothing is written here, so a test begins without the registry having
    // been touched.
    void SetUp() override {
        m_dir = hs_test::MakeTempDir("registry");
        UseFile(m_dir + "/registry");
    }
    void UseFile(const std::string& path) {
        m_path = path;
        // The last argument makes setenv replace the value an earlier test or UseFile left behind.
        setenv("HOMESCREEN_REGISTRY", path.c_str(), 1);
    }
    // Creates or opens a key and hands its handle to the caller, who must close it. It uses
    // EXPECT, as ASSERT cannot be used in a function that returns a value; a failed call is
    // recorded and the test goes on with the handle it got.
    HKEY Create(HKEY parent, const char16_t* name, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                                 &key, disposition));
        return key;
    }
    // Reads a value in two calls, the first with no buffer to learn the size and the second for
    // the bytes. When the first fails, its error is returned and data stays as it was.
    LONG Query(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
        DWORD size = 0;
        LONG r = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
        if (r != ERROR_SUCCESS) return r;
        data->assign(size, 0);
        return RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    }
    std::string m_dir, m_path;
};

TEST_F(RegistryTest, KeysAndValuesPersistInTheFile) {
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{ABC}\\InprocServer32", &disposition);
    // The disposition speaks of the last part of the path; the parents made on the way are checked
    // at the end of the test.
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    auto path = Bytes(u"/lib/pennant.so");
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, path.data(), DWORD(path.size())));
    DWORD number = 0x2A;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4));
    RegCloseKey(key);

    // Read only after the changes, to show that they reach the file itself and not just memory.
    std::string text = hs_test::ReadFile(m_path);
    EXPECT_NE(std::string::npos, text.find("[HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\InprocServer32]")) << text;
    // The unnamed value is written as @, and the closing NUL of the text does not appear in the
    // file.
    EXPECT_NE(std::string::npos, text.find("@=sz:\"/lib/pennant.so\"")) << text;
    // A dword is written as eight hex digits with the high digit first, so 0x2A becomes 0000002a,
    // though its bytes in memory run the other way.
    EXPECT_NE(std::string::npos, text.find("\"Count\"=dword:0000002a")) << text;

    // Names are matched without regard to case; the parents were created too.
    key = Create(HKEY_CLASSES_ROOT, u"clsid\\{abc}\\inprocserver32", &disposition);
    // Opening instead of creating proves the match; a comparison that minded case would have made
    // a second key.
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ERROR_SUCCESS, Query(key, u"COUNT", &type, &data));
    EXPECT_EQ(REG_DWORD, type);
    // The same number as bytes, low byte first.
    EXPECT_EQ(std::vector<BYTE>({0x2A, 0, 0, 0}), data);
    RegCloseKey(key);
    HKEY parent = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{ABC}", 0, KEY_READ, &parent));
    RegCloseKey(parent);
}

// Every value reads back byte for byte, through the file, whatever it holds.
TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    // A value to store under a name of its own in one shared key; what labels the failure message.
    struct Case {
        const char* what;
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Many of these do not fit their type: text with no terminator, an inner NUL, an odd number of
    // bytes or half a surrogate pair, and a dword of two bytes. Length and type must survive as
    // given, neither repaired nor padded. The inner NUL needs an explicit length of 3, as the text
    // would otherwise end at "a".
    const std::vector<Case> cases = {
        {"text", u"Plain", REG_SZ, Bytes(u"Pennant Plugin")},
        {"text with escapes", u"Odd \"name\"\n\\", REG_SZ, Bytes(u"a\"b\\c\nd\te\x01 \u00e9\u4e2d\U0001F600")},
        {"text without terminator", u"Cut", REG_SZ, Bytes(u"abc", false)},
        {"text with inner NUL", u"Nul", REG_SZ, Bytes(std::u16string(u"a\0b", 3))},
        {"odd length text", u"OddLength", REG_SZ, {0x41, 0x00, 0x42}},
        {"lone surrogate", u"Surrogate", REG_SZ, Bytes(std::u16string(u"x") + char16_t(0xD800))},
        {"empty text", u"Empty", REG_SZ, {}},
        {"expandable text", u"Expand", REG_EXPAND_SZ, Bytes(u"%HOME%\\x")},
        {"dword", u"Number", REG_DWORD, {1, 2, 3, 4}},
        {"short dword", u"ShortNumber", REG_DWORD, {1, 2}},
        {"binary", u"Blob", REG_BINARY, {0x00, 0xFF, 0x10}},
        {"empty binary", u"NoBytes", REG_BINARY, {}},
        {"unknown type", u"Strange", 0x12345678u, {9}},
    };
    // The name carries characters that could be taken for syntax in a line-based file: brackets, a
    // percent sign with two digits, a semicolon, and a letter beyond ASCII.
    HKEY key = Create(HKEY_CURRENT_USER, u"Odd [key] %41 ;\u00e9");
    for (const Case& c : cases) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, c.name.c_str(), 0, c.type, c.data.data(), DWORD(c.data.size())))
            << c.what;
    }
    RegCloseKey(key);

    // A copy of the file under another name is read afresh.
    std::string copy = m_dir + "/copy";
    // The new path keeps anything remembered for the first file from answering, so the values must
    // come out of the text.
    hs_test::WriteFile(copy, hs_test::ReadFile(m_path));
    UseFile(copy);
    // The last letter is the capital of the one the key was made with, so the case-blind match has
    // to reach beyond ASCII.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"ODD [KEY] %41 ;\u00c9", 0, KEY_READ, &key));
    for (const Case& c : cases) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(ERROR_SUCCESS, Query(key, c.name.c_str(), &type, &data)) << c.what;
        EXPECT_EQ(c.type, type) << c.what;
        EXPECT_EQ(c.data, data) << c.what;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
    HKEY key = Create(HKEY_CURRENT_USER, u"ControlPanel\\Home");
    auto value = Bytes(u"scheme.xml");
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"ColorScheme", 0, REG_SZ, value.data(), DWORD(value.size())));
    DWORD size = 0, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"ColorScheme", nullptr, &type, nullptr, &size));
    // Ten characters and the NUL, two bytes each: (10 + 1) * 2 = 22.
    EXPECT_EQ(22u, size);
    // A filler that the text does not contain, so that a partial copy would show.
    BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"ColorScheme", nullptr, &type, small, &size));
    // A short buffer still reports the full size, which lets the caller allocate and try again.
    EXPECT_EQ(22u, size);
    EXPECT_EQ(0xEE, small[0]);  // nothing written on a short buffer
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size));
    // A null name asks for the key's unnamed value, which was never set here; the key having
    // another value does not help.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size));
    // A buffer without a size cannot be filled, as its capacity is unknown.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"ColorScheme", nullptr, &type, small, nullptr));

    // Deleting ignores case as reading does; the second delete, in the original spelling, finds
    // that the value is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"colorscheme"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"ColorScheme"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"ColorScheme", nullptr, &type, nullptr, &size));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeys) {
    HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32");
    RegCloseKey(key);
    // A key with subkeys is not deleted, so a tree has to be taken down from the leaves upwards,
    // as the next calls do.
    EXPECT_EQ(ERROR_KEY_HAS_CHILDREN, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"clsid\\{x}\\INPROCSERVER32"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}", 0, KEY_READ, &key));
    // key still held the number of a handle closed above; a failed open resets it to 0 instead of
    // leaving a stale one.
    EXPECT_EQ(0u, key);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr));  // a root stays
}

TEST_F(RegistryTest, HandlesAndRights) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Test");
    HKEY reader = 0;
    // A second handle to the same key with fewer rights: what is allowed depends on the handle,
    // not on the key.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, KEY_READ, &reader));
    DWORD one = 1;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(reader, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));

    // A key deleted under an open handle.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Test"));
    // The handle with full rights outlives its key. It stays valid as a handle, so the error is
    // the deleted key and not an invalid handle.
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    HKEY child = 0;
    // Creating a child must not bring the deleted parent back.
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(key, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    // Handles to a deleted key still have to be closed, and closing them succeeds once; a second
    // close finds an invalid handle.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(reader));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(key, u"x", 0, KEY_READ, &child));
    // A number that was neither handed out by an open nor belongs to a known root.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(HKEY(0x80000010u), u"x", 0, KEY_READ, &child));

    // Both names contain an empty part, one before the first separator and one between two of
    // them.
    const char16_t* badNames[] = {u"\\Leading", u"Double\\\\Separator"};
    for (const char16_t* name : badNames) {
        EXPECT_EQ(ERROR_INVALID_PARAMETER,
                  RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr))
            << hs::ToUtf8(name);
    }
}

TEST_F(RegistryTest, EnumeratesDirectSubkeys) {
    // Created in the order B, a, C, and with a grandchild, so that neither the order of creation
    // nor a deeper key can pass for the right answer.
    for (const char16_t* name : {u"Root\\B", u"Root\\a\\deep", u"Root\\C"}) RegCloseKey(Create(HKEY_CURRENT_USER, name));
    HKEY root = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Root", 0, KEY_READ, &root));
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[16];
        // In: the room in the buffer, counting the NUL. Out: the length without it. It must be set
        // again for each call.
        DWORD units = 16;
        LONG r = RegEnumKeyExW(root, i, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(ERROR_SUCCESS, r);
        EXPECT_EQ(size_t(units), hs::WideLength(name));
        names.push_back(hs::ToUtf8(name));
    }
    // Sorted without regard to case; by plain character codes the lower-case a would come last. Of
    // Root\a\deep only the direct child a is listed.
    EXPECT_EQ(std::vector<std::string>({"a", "B", "C"}), names);
    // The first name, "a", needs two units with its NUL, one more than there is.
    WCHAR tiny[1];
    DWORD units = 1;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(root, 0, tiny, &units, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(root);
}

// Another process's rewrite is seen even when it leaves the file's size and
// time stamps as they were.
TEST_F(RegistryTest, RewriteWithSameSizeAndTimeIsSeen) {
    // Both values have eight digits, so the two texts are equally long, and the access and
    // modification times are set back to the same fixed moment. Size and modification time
    // therefore cannot give the rewrite away.
    auto write = [&](const char* value) {
        std::string text = std::string("homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:") + value + "\n";
        hs_test::WriteFile(m_path, text);
        struct timespec fixed[2] = {{1700000000, 0}, {1700000000, 0}};
        utimensat(AT_FDCWD, m_path.c_str(), fixed, 0);
    };
    // Opens the key afresh each time, as a program would that looks again after another process
    // changed the file.
    auto read = [&] {
        HKEY key = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
        DWORD v = 0, size = 4;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
        RegCloseKey(key);
        return v;
    };
    write("00000001");
    EXPECT_EQ(1u, read());
    write("00000002");
    EXPECT_EQ(2u, read());
}

// A damaged file is reported once, left as it is, and nothing works on it
// until it is repaired.
TEST_F(RegistryTest, DamagedFileIsReportedAndKept) {
    // One fault each: a wrong first line, a value outside a key, a dword of three digits, a letter
    // that is no hex digit, a missing closing quote, an unknown root, and one name twice in
    // different case. Those with a header use version 1, which has no closing line, so that the
    // lack of one is not what makes them damaged.
    const std::vector<std::string> damaged = {
        "not a registry\n",
        "homescreen-registry 1\n\"value before any key\"=dword:00000001\n",
        "homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123\n",
        "homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex(3):0g\n",
        "homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=sz:\"unterminated\n",
        "homescreen-registry 1\n[HKEY_NOWHERE\\A]\n",
        "homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n\"X\"=dword:00000002\n",
    };
    int n = 0;
    for (const std::string& text : damaged) {
        // Each text gets a path of its own, so the complaint about one file cannot use up the
        // single report due for the next.
        UseFile(hs_test::WriteFile(m_dir + "/damaged" + std::to_string(n++), text));
        testing::internal::CaptureStderr();
        HKEY key = 0;
        EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                               nullptr))
            << text;
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key)) << text;
        DWORD one = 1;
        // Writing is refused like reading; otherwise the change would replace a file whose
        // contents could not be read.
        EXPECT_EQ(ERROR_BADDB,
                  RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find(m_path + " is damaged at line ")) << said;
        EXPECT_NE(std::string::npos, said.find("move it aside (mv '" + m_path + "' '" + m_path + ".damaged')")) << said;
        // Three calls failed on this file, but stderr holds a single line.
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << "reported once: " << said;
        EXPECT_EQ(text, hs_test::ReadFile(m_path));
    }
    // Repaired (here: removed), the registry works again.
    unlink(m_path.c_str());
    HKEY key = Create(HKEY_CURRENT_USER, u"A");
    RegCloseKey(key);
}

// The file says when it is whole: cut at any byte, between two lines too,
// it is damaged, reported with its path, and left as it is.
TEST_F(RegistryTest, AFileCutAnywhereIsDamaged) {
    for (const char16_t* name : {u"CLSID\\{A}\\InprocServer32", u"CLSID\\{B}", u"ControlPanel\\Home"}) {
        HKEY key = Create(HKEY_CURRENT_USER, name);
        auto text = Bytes(u"/lib/module.so");
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, text.data(), DWORD(text.size())));
        RegCloseKey(key);
    }
    const std::string whole = hs_test::ReadFile(m_path);
    // The closing line is 16 characters long, counting its newline.
    ASSERT_EQ(whole.substr(whole.size() - 16), "end-of-registry\n") << whole;
    // Starts at 0, so an empty file counts as damaged too, unlike one that does not exist. The
    // last cut removes just the final newline, and even that must be noticed.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        UseFile(hs_test::WriteFile(m_dir + "/cut" + std::to_string(cut), whole.substr(0, cut)));
        testing::internal::CaptureStderr();
        HKEY key = 0;
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel", 0, KEY_READ, &key)) << cut;
        DWORD one = 1;
        // If a write went through here, the shortened contents would be saved as a whole registry
        // and the lost keys would be gone for good.
        EXPECT_EQ(ERROR_BADDB, RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(m_path + " is damaged at line "), std::string::npos) << cut << ": " << said;
        EXPECT_EQ(hs_test::ReadFile(m_path), whole.substr(0, cut));
    }
    // Something after the closing line is not the file this program wrote.
    UseFile(hs_test::WriteFile(m_dir + "/after", whole + "[HKEY_CURRENT_USER\\Late]\n"));
    testing::internal::CaptureStderr();
    HKEY key = 0;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, u"Late", 0, KEY_READ, &key));
    // Takes the expected complaint off stderr; its words were checked above.
    testing::internal::GetCapturedStderr();
}

// A file of the version before the closing line reads as it always did,
// and carries the line from its next change on.
TEST_F(RegistryTest, AFileOfTheFormerVersionIsReadAndUpgraded) {
    // Written by hand with the version 1 header and no closing line.
    hs_test::WriteFile(m_path, "homescreen-registry 1\n[HKEY_CURRENT_USER\\Old]\n\"v\"=dword:00000007\n");
    HKEY key = 0;
    // Opened with full rights, because the same handle makes the change further down.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Old", 0, KEY_ALL_ACCESS, &key));
    DWORD v = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    EXPECT_EQ(7u, v);
    DWORD eight = 8;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&eight), 4));
    RegCloseKey(key);
    const std::string text = hs_test::ReadFile(m_path);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the new header.
    EXPECT_EQ(text.rfind("homescreen-registry 2\n", 0), 0u) << text;
    // The upgrade rewrites the whole file, so the old value must be carried over along with the
    // new one.
    EXPECT_NE(text.find("\"v\"=dword:00000007\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 16), "end-of-registry\n") << text;
}

// What stops a read or a write is said with the file and the system's
// reason, once.
TEST_F(RegistryTest, UnreadableAndUnwritableFilesAreNamedWithTheReason) {
    const std::string fifo = m_dir + "/fifo";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for ever;
    // the registry has to look at the kind of file first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    UseFile(fifo);
    testing::internal::CaptureStderr();
    HKEY key = 0;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
    // The second failure adds nothing to stderr, which is why the whole text is compared below and
    // not just searched.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + fifo +
                        ": cannot read the registry: a FIFO, not a regular file\n");

    // Under a plain file, no folder can be made for it.
    const std::string blocked = hs_test::WriteFile(m_dir + "/plain", "") + "/registry";
    // The path runs through a plain file as if it were a folder, for which the system's reason is
    // ENOTDIR.
    UseFile(blocked);
    testing::internal::CaptureStderr();
    DWORD one = 1;
    EXPECT_NE(ERROR_SUCCESS, RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(blocked + ": cannot write the registry: " + std::strerror(ENOTDIR)), std::string::npos)
        << said;
}

// The lock file lives only while a change runs: none is left after changes
// that succeed, that find nothing to change, or that meet a damaged file.
TEST_F(RegistryTest, NoLockFileIsLeftBehind) {
    // With no file at all the registry counts as empty, so the delete finds nothing; it is neither
    // an error of reading nor damage.
    unlink(m_path.c_str());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, u"Nothing\\Here"));
    // access returns 0 when the file exists, so a nonzero result means that no lock is left.
    EXPECT_NE(0, access((m_path + ".lock").c_str(), F_OK));
    HKEY key = Create(HKEY_CURRENT_USER, u"A");
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"A"));
    EXPECT_NE(0, access((m_path + ".lock").c_str(), F_OK));
    // The third way out of a change: it stops at the damaged text, and the lock must go on that
    // path as well.
    hs_test::WriteFile(m_path, "not a registry\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_BADDB, RegDeleteKeyW(HKEY_CURRENT_USER, u"A"));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(0, access((m_path + ".lock").c_str(), F_OK));
}

// Two processes registering different classes at the same moment both end
// up in the file, round after round.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    const std::string writer = std::string(HS_BIN_DIR) + "/hs_registry_writer";
    // A lost update depends on timing, so the race is run many times over the same, growing file.
    for (int round = 0; round < 20; ++round) {
        // The starting signal: each writer blocks reading start[0] until no process holds start[1]
        // any more.
        int start[2];
        ASSERT_EQ(0, pipe(start));
        std::vector<pid_t> pids;
        for (const char* who : {"first", "second"}) {
            // The writer is told the number of the pipe's read end, which it inherits open under
            // that same number.
            std::vector<std::string> args = {writer, std::to_string(start[0])};
            for (int k = 0; k < 3; ++k) args.push_back(std::string(who) + "-" + std::to_string(round) + "-" + std::to_string(k));
            // The pointers lead into the strings of args, which must stay unchanged until the
            // spawn; the list ends with a null, as posix_spawn requires.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // A writer that kept its own copy of the write end would hold the pipe open and wait
            // for itself for ever.
            posix_spawn_file_actions_addclose(&actions, start[1]);
            pid_t pid = 0;
            ASSERT_EQ(0, posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv.data(), environ));
            posix_spawn_file_actions_destroy(&actions);
            pids.push_back(pid);
        }
        close(start[0]);
        // The last write end closes here, after both writers were spawned, so both reads see the
        // end of the pipe at the same moment.
        close(start[1]);  // both writers go
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            // The writer exits with a different nonzero code for each registry call that can fail,
            // so a plain 0 means that all its keys were written.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        // Looks at the classes of all rounds so far, not just this one, since a writer that saves
        // an outdated copy could drop older keys too. Each round adds 2 * 3 = 6 classes, 120 by
        // the end.
        for (int r = 0; r <= round; ++r) {
            for (const char* who : {"first", "second"}) {
                for (int k = 0; k < 3; ++k) {
                    std::string name = std::string(who) + "-" + std::to_string(r) + "-" + std::to_string(k);
                    std::u16string key = u"CLSID\\" + hs::ToUtf16(name) + u"\\InprocServer32";
                    HKEY h = 0;
                    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h))
                        << name << " lost in round " << round;
                    DWORD type = 0;
                    std::vector<BYTE> data;
                    EXPECT_EQ(ERROR_SUCCESS, Query(h, nullptr, &type, &data));
                    // The path has to match as well: a key could survive while its value was lost
                    // or mixed with the other writer's.
                    EXPECT_EQ(Bytes(u"/modules/" + hs::ToUtf16(name) + u".so"), data);
                    RegCloseKey(h);
                }
            }
        }
    }
}

}  // namespace
