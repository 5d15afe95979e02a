// The configuration text, its stream and the layout a load builds, through
// the module's exports where the host would use them and through the object
// itself where the built layout is looked at.
#include "tasks/configuration_stream.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "tasks/tasks_plugin.h"
#include "template/attributes.h"
#include "template/template_tree.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_env.h"
#include "tests/tasks/tasks_plugin_access.h"
#include "tests/template/xml_fixture.h"

using template_test::Narrow;
using template_test::XmlDoc;

namespace {

using TestStream = hs_test::MemoryStream;
using Access = TasksPluginTestAccess;

// Follows a plug-in's configuration through its whole life: Initialize joins the scheme, default
// and plugin elements into one pnxml text, Save writes it behind a header of three DWORDs, and
// Load reads it back and builds the height, launch target, node tree, fonts and statistics thread.
// StreamBytes forges any header, right or wrong, while StreamOf makes well-formed streams. One
// test creates its objects through the module's class factory; the others use new and look at the
// internals through TasksPluginTestAccess. The ColorScheme registry value is shared by these tests
// and decides where Initialize takes the scheme from, so the fixture clears it around each one.
std::vector<uint8_t> StreamBytes(DWORD refCount, DWORD id, DWORD units, const std::u16string& text) {
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), &refCount, 4);
    std::memcpy(bytes.data() + 4, &id, 4);
    std::memcpy(bytes.data() + 8, &units, 4);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    bytes.insert(bytes.end(), p, p + text.size() * 2);
    return bytes;
}

// A stream as Save would write it for this wrapper text.
std::vector<uint8_t> StreamOf(const std::u16string& wrapper, DWORD id = 3) {
    // The length in the header counts the spare units and the terminator too, not just the visible
    // text.
    std::u16string text = wrapper + std::u16string(kConfigurationSpareUnits + 1, u'\0');
    return StreamBytes(1, id, static_cast<DWORD>(text.size()), text);
}

// The home screen's layout document, with the two elements a plug-in gets.
struct HomeLayout {
    explicit HomeLayout(const std::u16string& xml) : doc(xml) {
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(doc.parsed(), S_OK);
        plugin = doc.Select(u"plugin");
        defaults = doc.Select(u"default");
    }
    // Declared before the two nodes, so it is destroyed after them and the nodes are released
    // while their document still exists.
    XmlDoc doc;
    hs::ComPtr<IXMLDOMNode> plugin;
    hs::ComPtr<IXMLDOMNode> defaults;
};

// A node without XML text gives an empty string, so callers can compare lengths without a null
// check.
std::u16string XmlText(IXMLDOMNode* node) {
    hs::BstrPtr xml;
    node->get_xml(xml.Out());
    return std::u16string(xml ? xml.Get() : u"");
}

// The module as the host loads it.
class PennantModule {
public:
    PennantModule() {
        // RTLD_LOCAL keeps the module's symbols from serving other libraries, as the test program
        // has a TasksPlugin of its own. If loading fails, the entry point stays null and Create
        // returns an empty pointer.
        m_handle = dlopen(HS_BIN_DIR "/pennant.so", RTLD_NOW | RTLD_LOCAL);
        if (m_handle) m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
    }
    ~PennantModule() {
        // Unloading takes the code of the module's objects away, so every pointer from Create has
        // to be released first. A test gets this by declaring the module before its plug-in
        // pointers.
        if (m_handle) dlclose(m_handle);
    }
    // Goes the way of a COM host: the class object first, then an instance from its factory. A
    // failure at either step shows only as an empty pointer, which the caller has to check.
    hs::ComPtr<IHomeScreenPlugin> Create() {
        hs::ComPtr<IHomeScreenPlugin> plugin;
        if (!m_getClassObject) return plugin;
        hs::ComPtr<IClassFactory> factory;
        if (m_getClassObject(CLSID_TasksPlugin, IID_IClassFactory, factory.OutVoid()) != S_OK) return plugin;
        factory->CreateInstance(nullptr, IID_IHomeScreenPlugin, plugin.OutVoid());
        return plugin;
    }

private:
    void* m_handle = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
};

// The result holds a reference of its own, and it is empty when the object refuses the interface.
hs::ComPtr<IPersistStream> PersistOf(IHomeScreenPlugin* plugin) {
    hs::ComPtr<IPersistStream> persist;
    plugin->QueryInterface(IID_IPersistStream, persist.OutVoid());
    return persist;
}

// Where a registry value names the scheme file; removed again by each test.
void SetColorSchemeValue(const std::u16string* value) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    if (value) {
        // The size is in bytes and includes the terminator, as REG_SZ data should: a path of 10
        // characters is stored as 22 bytes.
        RegSetValueExW(key, u"ColorScheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                       static_cast<DWORD>((value->size() + 1) * sizeof(WCHAR)));
    } else {
        // Deleting a value that is not there only returns an error, which is ignored, so the
        // fixture can call this before any value was set.
        RegDeleteValueW(key, u"ColorScheme");
    }
    RegCloseKey(key);
}

// The label makes a row of four items, two literals and two fields in turn. The second field names
// no font size and has to inherit the label's 12, which the font sharing check relies on.
const char16_t kLayout[] =
    u"<home><scheme><color name='COLOR_HOMETEXT' value='#102030'/></scheme>"
    u"<default fgcolor='COLOR_HOMETEXT' padding-left='2'/>"
    u"<plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='40'>"
    u"<label font-size='12'>Open: <pendingTasks font-size='12'/> of <overdueTasks/></label>"
    u"<action target='notes.exe'/></plugin></home>";

// The object is empty: what a failed load must leave.
void ExpectEmpty(const TasksPlugin& plugin) {
    // Every resource a load creates is looked at, so a load that fails halfway and keeps, say, its
    // heap or its thread is noticed.
    EXPECT_EQ(Access::Height(plugin), 0);
    EXPECT_FALSE(Access::LayoutBuilt(plugin));
    EXPECT_EQ(Access::NodeHeap(plugin).Get(), 0u);
    EXPECT_EQ(Access::Images(plugin).get(), nullptr);
    EXPECT_EQ(Access::Statistics(plugin).StopEvent(), 0u);
    EXPECT_EQ(Access::Statistics(plugin).Thread(), 0u);
    EXPECT_EQ(Access::Fonts(plugin).count, 0);
    EXPECT_EQ(Access::Root(plugin).childCount, 0);
}

class ConfigurationStream : public ::testing::Test {
protected:
    // Cleared before the test as well as after it: a value left in the registry would replace the
    // layout's scheme and change the text that Initialize builds.
    void SetUp() override { SetColorSchemeValue(nullptr); }
    void TearDown() override { SetColorSchemeValue(nullptr); }
};

TEST_F(ConfigurationStream, ThroughTheExportsTheLayoutComesBack) {
    PennantModule module;
    hs::ComPtr<IHomeScreenPlugin> first(module.Create());
    ASSERT_TRUE(first);
    hs::ComPtr<IPersistStream> firstPersist(PersistOf(first.Get()));
    HomeLayout layout(kLayout);
    EXPECT_EQ(first->Initialize(7, layout.plugin.Get(), layout.defaults.Get()), S_OK);
    LONG height = -1;
    first->GetHeight(&height);
    EXPECT_EQ(height, 0);  // Initialize only stores the text

    TestStream saved;
    EXPECT_EQ(firstPersist->Save(&saved, TRUE), S_OK);
    ULARGE_INTEGER size = {};
    firstPersist->GetSizeMax(&size);
    // GetSizeMax is expected to be exact here, not just an upper bound.
    EXPECT_EQ(size.QuadPart, saved.Bytes().size());

    hs::ComPtr<IHomeScreenPlugin> second(module.Create());
    hs::ComPtr<IPersistStream> secondPersist(PersistOf(second.Get()));
    TestStream reread(saved.Bytes());
    // Load has to go on reading until it has the whole header and text; one that takes a single
    // short read for the end would fail here.
    reread.ReadInPiecesOf(5);  // as a stream may hand it out
    EXPECT_EQ(secondPersist->Load(&reread), S_OK);
    second->GetHeight(&height);
    EXPECT_EQ(height, 40);
    // A save after the load writes the very stream it came from.
    TestStream again;
    EXPECT_EQ(secondPersist->Save(&again, TRUE), S_OK);
    EXPECT_EQ(again.Bytes().size(), saved.Bytes().size());
    // The first four bytes hold a reference count, which belongs to the saving object and not to
    // the configuration, so the comparison starts after them.
    EXPECT_TRUE(std::equal(again.Bytes().begin() + 4, again.Bytes().end(), saved.Bytes().begin() + 4));
    second->SetSite(nullptr);
}

// Elements whose XML text has exactly the given number of units.
std::u16string ElementOfLength(const char16_t* name, size_t units) {
    std::u16string pad;
    // The length is measured on the parsed element because the serializer may write it differently
    // from the source. The first round finds the size with no padding and the second one fills the
    // gap: if the bare element measures 14 units and 100 are wanted, 86 letters are added. An
    // element already too long gives an empty string, which the caller has to check.
    for (;;) {
        std::u16string xml = u"<" + std::u16string(name) + u" p='" + pad + u"'/>";
        XmlDoc doc(xml);
        size_t length = XmlText(doc.root()).size();
        if (length == units) return xml;
        if (length > units) return {};
        pad.append(units - length, u'x');
    }
}

TEST_F(ConfigurationStream, TextAndStreamLayoutByteForByte) {
    std::u16string scheme = ElementOfLength(u"scheme", 100);
    std::u16string defaults = ElementOfLength(u"default", 200);
    std::u16string plugin = ElementOfLength(u"plugin", 300);
    ASSERT_FALSE(scheme.empty() || defaults.empty() || plugin.empty());
    HomeLayout layout(u"<home>" + scheme + defaults + plugin + u"</home>");

    hs::ComPtr<TasksPlugin> object(new TasksPlugin);
    EXPECT_EQ(object->Initialize(7, layout.plugin.Get(), layout.defaults.Get()), S_OK);
    // The 615 units of text plus 83 for the spare room and the terminator make 698.
    ASSERT_EQ(Access::TextLength(*object.Get()), 698u);
    hs::ComPtr<IXMLDOMNode> schemeElement(layout.doc.Select(u"scheme"));
    std::u16string expected = u"<pnxml>" + XmlText(schemeElement.Get()) + XmlText(layout.defaults.Get()) +
                              XmlText(layout.plugin.Get()) + u"</pnxml>";
    // The opening tag has 7 units, the elements 100, 200 and 300, and the closing tag 8: 615
    // together.
    EXPECT_EQ(expected.size(), 615u);
    EXPECT_EQ(std::u16string(Access::Text(*object.Get()).get()), expected);
    ULARGE_INTEGER size = {};
    object->GetSizeMax(&size);
    // 12 bytes of header and 698 units of 2 bytes each: 12 + 1396 = 1408.
    EXPECT_EQ(size.QuadPart, 1408u);

    TestStream first, second;
    object->Save(&first, TRUE);
    object->Save(&second, FALSE);  // the text is still there for a second save
    ASSERT_EQ(first.Bytes().size(), 1408u);
    EXPECT_EQ(first.Bytes(), second.Bytes());
    // The id 7 and the length 698, which is 0x02BA, as DWORDs with the low byte first.
    const uint8_t idAndLength[] = {0x07, 0, 0, 0, 0xBA, 0x02, 0, 0};
    EXPECT_EQ(std::memcmp(first.Bytes().data() + 4, idAndLength, 8), 0);
    DWORD refCount = 0;
    std::memcpy(&refCount, first.Bytes().data(), 4);
    // The count is 1 because the object has a single holder, the pointer in this test.
    EXPECT_EQ(refCount, 1u);
    EXPECT_EQ(std::memcmp(first.Bytes().data() + 12, expected.data(), expected.size() * 2), 0);
    EXPECT_EQ(first.Bytes()[12 + 615 * 2], 0);  // the terminator
}

TEST_F(ConfigurationStream, LoadBuildsHeightTargetTreeAndFonts) {
    hs::ComPtr<TasksPlugin> object(new TasksPlugin);
    HomeLayout layout(kLayout);
    ASSERT_EQ(object->Initialize(9, layout.plugin.Get(), layout.defaults.Get()), S_OK);
    TestStream stream;
    object->Save(&stream, TRUE);
    // Save leaves the stream's position at its end, so Load would find nothing to read without
    // this.
    stream.Rewind();
    ASSERT_EQ(object->Load(&stream), S_OK);

    EXPECT_EQ(Access::Id(*object.Get()), 9u);
    EXPECT_EQ(Access::Height(*object.Get()), 40);
    EXPECT_EQ(Narrow(Access::LaunchTarget(*object.Get())), "notes.exe");
    EXPECT_TRUE(Access::LayoutBuilt(*object.Get()));
    EXPECT_NE(Access::NodeHeap(*object.Get()).Get(), 0u);
    EXPECT_NE(Access::Images(*object.Get()).get(), nullptr);
    EXPECT_NE(Access::Statistics(*object.Get()).StopEvent(), 0u);
    // The scheme's #102030 is red, green, blue, while a COLORREF keeps red in the lowest byte,
    // hence 0x00302010.
    EXPECT_EQ(Access::Defaults(*object.Get()).normalItem.textColor, 0x00302010u);
    EXPECT_EQ(Access::Defaults(*object.Get()).normalItem.paddingLeft, 2);

    const TemplateNode& root = Access::Root(*object.Get());
    EXPECT_EQ(root.kind, NODE_ROOT);
    ASSERT_EQ(root.childCount, 2);  // the label and the (inert) action
    const TemplateNode* row = root.children[0];
    // The items in order are "Open: ", the pending count, " of " and the overdue count, so the
    // fields stand at 1 and 3.
    ASSERT_EQ(row->rowItemCount, 4);
    EXPECT_EQ(row->rowItems[1]->kind, DF_PENDING_TASKS);
    EXPECT_EQ(row->rowItems[3]->kind, DF_OVERDUE_TASKS);
    // Equal font descriptions share one font: the literal, the 12-pixel field
    // and the field that inherits 12 pixels.
    HFONT font = row->rowItems[0]->normalFormat.font;
    EXPECT_NE(font, 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row->rowItems[i]->normalFormat.font, font);
        // The layout describes no selected look, so the selected format has to end up with the
        // same font as the normal one.
        EXPECT_EQ(row->rowItems[i]->selectedFormat.font, font);
    }
    EXPECT_EQ(Access::Fonts(*object.Get()).count, 1);
}

TEST_F(ConfigurationStream, LaunchTargetDefaultsAndIsCut) {
    // A missing action and an action without a target both fall back to tasks.exe. A target that
    // is present but empty is kept as empty, so the two cases must stay distinct in the code.
    struct Case {
        const char16_t* action;
        std::string target;
    } cases[] = {
        {u"", "tasks.exe"},
        {u"<action/>", "tasks.exe"},
        {u"<action target=''/>", ""},
        {u"<action target='\\Windows\\notes.exe'/>", "\\Windows\\notes.exe"},
    };
    for (const Case& c : cases) {
        hs::ComPtr<TasksPlugin> object(new TasksPlugin);
        TestStream stream(StreamOf(u"<pnxml><scheme/><default/><plugin>" + std::u16string(c.action) +
                                   u"</plugin></pnxml>"));
        EXPECT_EQ(object->Load(&stream), S_OK);
        EXPECT_EQ(Narrow(Access::LaunchTarget(*object.Get())), c.target) << Narrow(c.action);
    }
    hs::ComPtr<TasksPlugin> object(new TasksPlugin);
    TestStream stream(StreamOf(u"<pnxml><scheme/><default/><plugin><action target='" + std::u16string(400, u't') +
                               u"'/></plugin></pnxml>"));
    EXPECT_EQ(object->Load(&stream), S_OK);
    // The 400 letters are cut to the capacity less one unit for the terminator, and the load still
    // succeeds.
    EXPECT_EQ(hs::WideLength(Access::LaunchTarget(*object.Get())), kLaunchTargetCapacity - 1);
}

// The action's task, as the layout names it, and the lines per kind that the
// layout has the statistics thread gather.
TEST_F(ConfigurationStream, TheActionsTaskAndTheLinesToGatherComeFromTheLayout) {
    // The lines to gather are the highest index any element asks for, not a sum over kinds: index
    // 3 on the action and 2 on a title give 3. An index left out counts as 1. An argument of
    // 'path' is not accepted as given, but its kind still has one line gathered; without a kind
    // there is nothing to gather.
    struct Case {
        const char16_t* content;
        TaskArgument argument;
        size_t lines;
    } cases[] = {
        {u"<action target='x'/>", {false, 0, 0, false}, 0},
        {u"<action target='x' argument='file' kind='today'/>", {true, TASKS_DUE_TODAY, 1, false}, 1},
        {u"<action argument='uid' kind='high' index='3'/><label><taskTitle kind='today' index='2'/></label>",
         {true, TASKS_HIGH_PRIORITY, 3, true},
         3},
        {u"<action argument='path' kind='today'/>", {false, TASKS_DUE_TODAY, 1, false}, 1},
        {u"<action argument='file'/>", {false, 0, 0, false}, 0},
        {u"<label><text><taskDue kind='overdue' index='5'/></text></label>", {false, 0, 0, false}, 5},
    };
    for (const Case& c : cases) {
        hs::ComPtr<TasksPlugin> object(new TasksPlugin);
        TestStream stream(
            StreamOf(u"<pnxml><scheme/><default/><plugin>" + std::u16string(c.content) + u"</plugin></pnxml>"));
        ASSERT_EQ(object->Load(&stream), S_OK);
        const TaskArgument& a = Access::LaunchArgument(*object.Get());
        EXPECT_EQ(a.given, c.argument.given) << Narrow(c.content);
        // Kind, index and uid are compared only for a given argument; otherwise just the flag
        // counts.
        if (c.argument.given) {
            EXPECT_EQ(a.kind, c.argument.kind) << Narrow(c.content);
            EXPECT_EQ(a.index, c.argument.index) << Narrow(c.content);
            EXPECT_EQ(a.uid, c.argument.uid) << Narrow(c.content);
        }
        EXPECT_EQ(Access::Titles(*object.Get()).Limit(), c.lines) << Narrow(c.content);
    }
}

TEST_F(ConfigurationStream, BadStreamsAndTextsLeaveThePlugInEmpty) {
    std::u16string good = u"<pnxml><scheme/><default/><plugin height='30'><label>a</label></plugin></pnxml>";
    std::vector<uint8_t> goodBytes = StreamOf(good);
    // The header and 40 bytes of text, 20 units, while the header still promises the full length.
    std::vector<uint8_t> truncated(goodBytes.begin(), goodBytes.begin() + 12 + 40);
    // E_FAIL stands for a stream that ends too early or states a length over the limit, and
    // S_FALSE for one that was read but holds no usable configuration. The length of 0xFFFFFFFF
    // matters because doubling it to bytes does not fit in 32 bits: it would wrap to 0xFFFFFFFE.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"empty stream", {}, E_FAIL},
        {"header cut short", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 10), E_FAIL},
        {"text shorter than its length", truncated, E_FAIL},
        {"length over 16 MiB", StreamBytes(1, 1, kMaxConfigurationUnits + 1, good), E_FAIL},
        {"length of 0xFFFFFFFF", StreamBytes(1, 1, 0xFFFFFFFFu, good), E_FAIL},
        {"no text", StreamBytes(1, 1, 0, u""), S_FALSE},
        {"not XML", StreamOf(u"<pnxml><scheme/>"), S_FALSE},
        {"no scheme", StreamOf(u"<pnxml><default/><plugin height='3'/></pnxml>"), S_FALSE},
        {"no default", StreamOf(u"<pnxml><scheme/><plugin height='3'/></pnxml>"), S_FALSE},
        {"no plugin", StreamOf(u"<pnxml><scheme/><default/></pnxml>"), S_FALSE},
        // Units past the stream's NUL are never parsed: the text ends there.
        {"NUL before the plugin", StreamOf(u"<pnxml><scheme/><default/></pnxml>" + std::u16string(1, u'\0') +
                                           u"<plugin height='3'/>"),
         S_FALSE},
    };
    for (const Case& c : cases) {
        hs::ComPtr<TasksPlugin> object(new TasksPlugin);
        TestStream stream(c.bytes);
        EXPECT_EQ(object->Load(&stream), c.expected) << c.what;
        // The object is new in each case, so anything found here was left behind by the failed
        // load itself.
        ExpectEmpty(*object.Get());
    }
}

TEST_F(ConfigurationStream, ASecondLoadReplacesTheFirstLayout) {
    hs::ComPtr<TasksPlugin> object(new TasksPlugin);
    TestStream first(StreamOf(u"<pnxml><scheme/><default/><plugin height='10'><label>a<pendingTasks/></label>"
                              u"</plugin></pnxml>"));
    ASSERT_EQ(object->Load(&first), S_OK);
    // Taken before the second load, since afterwards the accessors give the new layout's handles.
    // The font comes from the first item of the first row.
    const HANDLE oldHandles[] = {Access::NodeHeap(*object.Get()).Get(), Access::Statistics(*object.Get()).StopEvent(),
                                 Access::Statistics(*object.Get()).Thread(),
                                 Access::Root(*object.Get()).children[0]->rowItems[0]->normalFormat.font};

    TestStream second(StreamOf(u"<pnxml><scheme/><default/><plugin height='20'><label>b</label><label>c</label>"
                               u"</plugin></pnxml>",
                               5));
    ASSERT_EQ(object->Load(&second), S_OK);
    EXPECT_EQ(Access::Height(*object.Get()), 20);
    // The first stream carried StreamOf's default id 3, so 5 shows that the id is replaced along
    // with the layout.
    EXPECT_EQ(Access::Id(*object.Get()), 5u);
    ASSERT_EQ(Access::Root(*object.Get()).childCount, 2);
    EXPECT_EQ(Narrow(Access::Root(*object.Get()).children[1]->rowItems[0]->text), "c");
    // The old heap, event, thread and font are gone (handles are not reused
    // soon); a leaked old image cache would show under the leak checker.
    for (HANDLE old : oldHandles) {
        // A handle that was zero from the start would also fail the lookup, so it must first be
        // shown to have been real.
        EXPECT_NE(old, 0u);
        EXPECT_EQ(hs::LookupHandle(old, hs::HandleKind::Any), nullptr);
    }
    EXPECT_NE(Access::NodeHeap(*object.Get()).Get(), oldHandles[0]);

    // A bad third stream is refused before anything is torn down.
    TestStream bad(StreamOf(u"<pnxml>"));
    // A refused text changes nothing, so the object keeps the layout it had: height 20 here, and
    // empty for a new object as in the test before.
    EXPECT_EQ(object->Load(&bad), S_FALSE);
    EXPECT_EQ(Access::Height(*object.Get()), 20);
    EXPECT_TRUE(Access::LayoutBuilt(*object.Get()));
}

TEST_F(ConfigurationStream, NodeCountIsTraced) {
    std::string traceFile = hs_test::MakeTempDir("trace") + "/trace.txt";
    // The variable belongs to the whole process, so it is set just for this load and removed
    // before the result is checked.
    setenv("HOMESCREEN_TRACE", traceFile.c_str(), 1);
    hs::ComPtr<TasksPlugin> object(new TasksPlugin);
    // Five nodes below the plugin element: label, text, field, comment, text.
    TestStream stream(StreamOf(u"<pnxml><scheme/><default/><plugin><label>a<pendingTasks/><!--c--></label>b"
                               u"</plugin></pnxml>"));
    EXPECT_EQ(object->Load(&stream), S_OK);
    unsetenv("HOMESCREEN_TRACE");
    object.Reset();
    // Both figures are matched as one text, so a change to the count or to the memory total fails
    // the test.
    EXPECT_NE(hs_test::ReadFile(traceFile).find("Node Count: 5  Memory: 11060"), std::string::npos);
}

// Inherits the clearing of the registry value, so each of these tests starts without a scheme file
// and a value it sets does not outlive it.
class SchemeSource : public ConfigurationStream {
protected:
    // Initialize with a layout whose own scheme differs from any file's; the
    // text then tells where the scheme came from.
    HRESULT InitializeWith(const std::u16string& layoutXml, std::u16string* text) {
        HomeLayout layout(layoutXml);
        hs::ComPtr<TasksPlugin> object(new TasksPlugin);
        // The code is returned beside the text, as a refused scheme shows in both: S_FALSE, and no
        // text stored, which is handed on as an empty string.
        HRESULT hr = object->Initialize(1, layout.plugin.Get(), layout.defaults.Get());
        *text =
            Access::Text(*object.Get()).get() ? std::u16string(Access::Text(*object.Get()).get()) : std::u16string();
        return hr;
    }
    static constexpr char16_t kOwnScheme[] = u"<home><scheme id='own'/><default/><plugin/></home>";
};

TEST_F(SchemeSource, RegistryFileOrTheSchemeBesideDefault) {
    std::string folder = hs_test::MakeTempDir("schemes");
    std::u16string good = hs::ToUtf16(hs_test::WriteFile(folder + "/good.xml", "<x><scheme id='file'/></x>"));
    std::u16string broken = hs::ToUtf16(hs_test::WriteFile(folder + "/broken.xml", "<x><scheme"));
    std::u16string without = hs::ToUtf16(hs_test::WriteFile(folder + "/without.xml", "<x><other/></x>"));
    // One slash and 127 letters. A value of this length is treated as if there were none, so the
    // file is not looked for and the result is S_OK.
    std::u16string tooLong = u"/" + std::u16string(127, u'a');  // 128 characters

    // Falling back to the layout's own scheme happens only when no usable path is given. Once a
    // path is taken, a file that does not parse or has no scheme element ends in S_FALSE and is
    // not replaced by the layout's scheme.
    struct Case {
        const std::u16string* value;  // null: no value
        HRESULT expected;
        const char16_t* schemeId;     // null: no text
    } cases[] = {
        {nullptr, S_OK, u"own"},
        {&good, S_OK, u"file"},
        {&broken, S_FALSE, nullptr},
        {&without, S_FALSE, nullptr},
        {&tooLong, S_OK, u"own"},
    };
    const std::u16string empty;
    for (const Case& c : cases) {
        // A null value deletes what an earlier row or test stored, so the rows do not depend on
        // their order.
        SetColorSchemeValue(c.value);
        std::u16string text;
        EXPECT_EQ(InitializeWith(kOwnScheme, &text), c.expected) << (c.value ? Narrow(c.value->c_str()) : "none");
        if (c.schemeId) {
            // The sources write the id in single quotes, but the serialized text has double
            // quotes, so that is what to search for.
            EXPECT_NE(text.find(u"id=\"" + std::u16string(c.schemeId) + u"\""), std::u16string::npos)
                << Narrow(text.c_str());
        } else {
            EXPECT_TRUE(text.empty());
        }
    }
    SetColorSchemeValue(&empty);
    std::u16string text;
    EXPECT_EQ(InitializeWith(kOwnScheme, &text), S_OK);
    EXPECT_NE(text.find(u"own"), std::u16string::npos);
}

TEST_F(SchemeSource, NoSchemeBesideDefaultIsSFalse) {
    std::u16string text;
    // With no registry value and no scheme in the layout there is no source left, and Initialize
    // stores no text rather than one that lacks its scheme.
    EXPECT_EQ(InitializeWith(u"<home><default/><plugin/></home>", &text), S_FALSE);
    EXPECT_TRUE(text.empty());
}

}  // namespace
