/*
 * Exercises GUID text, in-memory streams and the creation of objects by class id. The stream tests
 * share a fixture that holds one stream and checks at the end that its last reference is gone.
 * Classes come either from a function registered in the process or from a module whose path stands
 * in the registry, so a test has to register before it creates. Registered classes, loaded modules
 * and the last load error are process-wide and outlast a single test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "tests/support/test_env.h"

namespace {

// RegisterModule spells the same id out as text in its key path. The two must be changed together,
// or the class is not found.
constexpr CLSID kTasksClass = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
constexpr IID kPluginInterface = {0x7F0C58E9, 0x4F30, 0x47BB, {0x96, 0x93, 0xD7, 0x78, 0xE9, 0x99, 0xC4, 0x33}};

TEST(GuidTextTest, UpperCaseInBracesAndBack) {
    // 32 digits, four hyphens and two braces make 38 units, and the terminator is the 39th.
    WCHAR text[39];
    hs::GuidToString(kTasksClass, text);
    EXPECT_EQ("{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}", hs::ToUtf8(text));
    GUID back = GUID_NULL;
    ASSERT_TRUE(hs::GuidFromString(text, &back));
    EXPECT_TRUE(IsEqualGUID(kTasksClass, back));
    // The braces may be missing and lower-case digits are accepted, though GuidToString writes
    // neither form.
    ASSERT_TRUE(hs::GuidFromString(u"5a1c7e30-2b4d-4f6a-9c81-3e0d7b26a945", &back));
    EXPECT_TRUE(IsEqualGUID(kTasksClass, back));

    // After the empty text come a missing closing brace, one digit too few, one too many, a plus
    // for a hyphen, a G among the digits and round brackets.
    const char16_t* bad[] = {
        u"", u"{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945", u"{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A94}",
        u"{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A9451}", u"{5A1C7E30+2B4D-4F6A-9C81-3E0D7B26A945}",
        u"{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A94G}", u"(5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945)",
    };
    for (const char16_t* t : bad) {
        // Starts with a known value to show that a refused text leaves the output as it was.
        GUID g = kTasksClass;
        EXPECT_FALSE(hs::GuidFromString(t, &g)) << hs::ToUtf8(t);
        EXPECT_TRUE(IsEqualGUID(kTasksClass, g));
    }
}

struct StreamTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(S_OK, CreateStreamOnHGlobal(0, TRUE, stream.Out())); }
    void TearDown() override {
        if (stream) {
            // Detach hands the pointer over, so the ComPtr will not release it again. A count
            // above zero means the test kept a reference somewhere.
            EXPECT_EQ(0u, stream.Detach()->Release());
        }
    }
    uint64_t Seek(int64_t move, DWORD origin) {
        // Starts with all bits set, so a position that Seek failed to write cannot pass for a real
        // one.
        ULARGE_INTEGER at = {~0ull};
        EXPECT_EQ(S_OK, stream->Seek(LARGE_INTEGER{move}, origin, &at));
        return at.QuadPart;
    }
    // Rewinds first and leaves the position after the bytes read, so callers that need a position
    // must seek again. It returns at most 64 bytes.
    std::string ReadAll() {
        Seek(0, STREAM_SEEK_SET);
        std::string out(64, '\0');
        ULONG n = 0;
        EXPECT_EQ(S_OK, stream->Read(out.data(), ULONG(out.size()), &n));
        out.resize(n);
        return out;
    }
    hs::ComPtr<IStream> stream;
};

TEST_F(StreamTest, WritesReadsAndSeeks) {
    ULONG n = 0;
    ASSERT_EQ(S_OK, stream->Write("hello world", 11, &n));
    EXPECT_EQ(11u, n);
    EXPECT_EQ(6u, Seek(-5, STREAM_SEEK_END));
    char buffer[16] = {};
    EXPECT_EQ(S_OK, stream->Read(buffer, 16, &n));  // short read at the end is no error
    EXPECT_EQ("world", std::string(buffer, n));
    EXPECT_EQ(S_OK, stream->Read(buffer, 16, &n));
    EXPECT_EQ(0u, n);
    // The read stopped at the end, position 11, and 11 - 8 is 3.
    EXPECT_EQ(3u, Seek(-8, STREAM_SEEK_CUR));

    ULARGE_INTEGER at = {5};
    // From position 3 a move of -4 would end before the start. The next call fails because 7 is
    // none of the three origins.
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Seek(LARGE_INTEGER{-4}, STREAM_SEEK_CUR, &at));
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Seek(LARGE_INTEGER{0}, 7, &at));
    EXPECT_EQ(3u, Seek(0, STREAM_SEEK_CUR));  // a refused seek moves nothing

    // Writing past the end fills the gap with zeros.
    EXPECT_EQ(13u, Seek(13, STREAM_SEEK_SET));
    ASSERT_EQ(S_OK, stream->Write("!", 1, &n));
    // The explicit length keeps the NULs inside the literal: 11 characters, two filled bytes and
    // the mark make 14.
    EXPECT_EQ(std::string("hello world\0\0!", 14), ReadAll());

    STATSTG stat;
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(STGTY_STREAM, stat.type);
    EXPECT_EQ(14u, stat.cbSize.QuadPart);
    EXPECT_EQ(S_OK, stream->SetSize(ULARGE_INTEGER{5}));
    EXPECT_EQ("hello", ReadAll());
    // Growing again must give zeros, not the bytes that were cut off by the smaller size.
    EXPECT_EQ(S_OK, stream->SetSize(ULARGE_INTEGER{7}));
    EXPECT_EQ(std::string("hello\0\0", 7), ReadAll());
    EXPECT_EQ(STG_E_MEDIUMFULL, stream->SetSize(ULARGE_INTEGER{1ull << 40}));
    EXPECT_EQ(S_OK, stream->Commit(0));
}

// The clone starts at the position the original has at that moment, 2, and moves alone from there.
// Having read one byte it writes at 3, and the original sees the change because both work on the
// same bytes.
TEST_F(StreamTest, CloneSharesBytesNotPosition) {
    ASSERT_EQ(S_OK, stream->Write("abcdef", 6, nullptr));
    Seek(2, STREAM_SEEK_SET);
    hs::ComPtr<IStream> clone;
    ASSERT_EQ(S_OK, stream->Clone(clone.Out()));
    char c = 0;
    ULONG n = 0;
    EXPECT_EQ(S_OK, clone->Read(&c, 1, &n));
    EXPECT_EQ('c', c);
    EXPECT_EQ(2u, Seek(0, STREAM_SEEK_CUR));
    ASSERT_EQ(S_OK, clone->Write("XY", 2, nullptr));
    EXPECT_EQ("abcXYf", ReadAll());

    // CopyTo from the current position into another stream.
    hs::ComPtr<IStream> target;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(0, TRUE, target.Out()));
    Seek(1, STREAM_SEEK_SET);
    ULARGE_INTEGER read = {}, written = {};
    EXPECT_EQ(S_OK, stream->CopyTo(target.Get(), ULARGE_INTEGER{3}, &read, &written));
    EXPECT_EQ(3u, read.QuadPart);
    EXPECT_EQ(3u, written.QuadPart);
    // Copying three bytes from position 1 also moves the source on, to 4.
    EXPECT_EQ(4u, Seek(0, STREAM_SEEK_CUR));
    STATSTG stat;
    target->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(3u, stat.cbSize.QuadPart);
    // Into itself, through the clone.
    Seek(0, STREAM_SEEK_SET);
    clone->Seek(LARGE_INTEGER{6}, STREAM_SEEK_SET, nullptr);
    // The clone stands at the end of the shared bytes, so the copy lengthens the stream it is
    // reading. Only the first 12 bytes are compared, which leaves open how far it goes on into
    // what it appended itself.
    EXPECT_EQ(S_OK, stream->CopyTo(clone.Get(), ULARGE_INTEGER{100}, &read, &written));
    EXPECT_EQ("abcXYfabcXYf", ReadAll().substr(0, 12));
    EXPECT_EQ(0u, target.Detach()->Release());
    EXPECT_EQ(0u, clone.Detach()->Release());
}

TEST_F(StreamTest, AnswersItsInterfacesOnly) {
    hs::ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_IUnknown, unknown.OutVoid()));
    // COM tells objects apart by their IUnknown pointer. Both pointers taken here are released at
    // the end of the test body, before TearDown expects the count to reach zero.
    EXPECT_EQ(static_cast<void*>(stream.Get()), static_cast<void*>(unknown.Get()));
    hs::ComPtr<ISequentialStream> sequential;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_ISequentialStream, sequential.OutVoid()));
    void* p = sequential.Get();  // a refusal must clear what the pointer held
    EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(IID_IPersist, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->LockRegion(ULARGE_INTEGER{0}, ULARGE_INTEGER{1}, 0));
}

// A built-in class: counts what it made.
int g_made = 0;
// QueryInterface takes the caller's reference, and the local one goes when s leaves scope. If the
// interface is refused, the stream is therefore destroyed on return.
HRESULT MakeStream(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    hs::ComPtr<IStream> s;
    CreateStreamOnHGlobal(0, TRUE, s.Out());
    ++g_made;
    return s->QueryInterface(riid, ppv);
}

TEST(CoCreateInstanceTest, BuiltinClasses) {
    const CLSID builtin = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_TRUE(hs::RegisterBuiltinClass(builtin, MakeStream));
    hs::ComPtr<IStream> s;
    ASSERT_EQ(S_OK, CoCreateInstance(builtin, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, s.OutVoid()));
    EXPECT_EQ(1, g_made);
    s.Reset();
    hs::ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(builtin, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.OutVoid()));
    // Any non-null pointer will do as the outer object: MakeStream only tests it for null and
    // refuses before using it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&factory);
    // Pointing p at itself makes it non-null without another object, so the check below can see
    // that a failed call clears it.
    void* p = &p;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IStream, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, factory.Detach()->Release());
}

class RegisteredClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Directs the registry to a path in a directory made for this test, away from the user's
        // own.
        setenv("HOMESCREEN_REGISTRY", (hs_test::MakeTempDir("com") + "/registry").c_str(), 1);
    }
    // ASSERT only leaves this helper, which is why it returns void. After a failure here the
    // calling test carries on.
    void RegisterModule(const std::u16string& path) {
        HKEY key = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT,
                                                 u"CLSID\\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}\\InprocServer32", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The key's unnamed value holds the module path. Its size is in bytes and includes the
        // terminator, so n units take (n + 1) * 2.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                                DWORD((path.size() + 1) * 2)));
        RegCloseKey(key);
    }
};

TEST_F(RegisteredClassTest, CreatesThroughTheRegisteredModule) {
    void* p = &p;
    // The lookup fails before anything is registered, and the same call must succeed afterwards,
    // so a failure may not be remembered.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kTasksClass, nullptr, CLSCTX_INPROC_SERVER, kPluginInterface, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_NE(std::string::npos, hs::LastClassLoadError().find("not registered"));

    RegisterModule(hs::ToUtf16(std::string(HS_BIN_DIR) + "/pennant.so"));
    hs::ComPtr<IUnknown> plugin;
    ASSERT_EQ(S_OK, CoCreateInstance(kTasksClass, nullptr, CLSCTX_INPROC_SERVER, kPluginInterface, plugin.OutVoid()));
    ASSERT_NE(nullptr, plugin.Get());
    EXPECT_EQ(0u, plugin.Detach()->Release());
    // The module stays loaded: asking for it without loading finds it.
    void* module = dlopen((std::string(HS_BIN_DIR) + "/pennant.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, module);
    // With RTLD_NOLOAD, dlopen still takes a reference on a module it finds, and this gives it
    // back.
    if (module) dlclose(module);
}

// A regular file with the wrong content gets as far as the loader, whose failure must come back as
// an error naming the path.
TEST_F(RegisteredClassTest, ModuleThatDoesNotLoadIsReported) {
    std::string bogus = hs_test::WriteFile(hs_test::MakeTempDir("bogus") + "/bogus.so", "not a library");
    RegisterModule(hs::ToUtf16(bogus));
    void* p = &p;
    EXPECT_TRUE(FAILED(CoCreateInstance(kTasksClass, nullptr, CLSCTX_INPROC_SERVER, kPluginInterface, &p)));
    EXPECT_EQ(nullptr, p);
    EXPECT_NE(std::string::npos, hs::LastClassLoadError().find(bogus)) << hs::LastClassLoadError();
}

// The loader would wait for good on a FIFO: what is no regular file is
// refused before it, in words.
TEST_F(RegisteredClassTest, ModuleThatIsNoRegularFileIsRefusedWithoutLoading) {
    const std::string dir = hs_test::MakeTempDir("notfile");
    const std::string fifo = dir + "/fifo.so";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Both paths are registered for the same class, so the second replaces the first.
    for (const std::string& path : {fifo, dir}) {
        RegisterModule(hs::ToUtf16(path));
        void* p = &p;
        EXPECT_EQ(HRESULT(0x8007007E), CoCreateInstance(kTasksClass, nullptr, CLSCTX_INPROC_SERVER, kPluginInterface, &p));
        EXPECT_EQ(nullptr, p);
        // The words between the two pieces checked name the kind of file, which differs for the
        // FIFO and the directory.
        EXPECT_NE(std::string::npos, hs::LastClassLoadError().find(path + " does not load: a ")) << hs::LastClassLoadError();
        EXPECT_NE(std::string::npos, hs::LastClassLoadError().find(", not a regular file")) << hs::LastClassLoadError();
    }
}

}  // namespace
