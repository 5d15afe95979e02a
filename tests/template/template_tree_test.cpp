/*
 * Builds node trees from small XML layouts and checks their shape, their inherited formats and the
 * limits at which building stops. The Tree fixture does all the work in its constructor, in a
 * fixed order: parse, default formats, node count, heap sized from that count, root, build. Each
 * test then only reads the finished tree through the accessors. The first three tests share one
 * layout, the next three make layouts that pass a limit, and the last links nodes by hand and
 * needs no XML.
 */
#include "template/template_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/image_cache.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "template/attributes.h"
#include "tests/template/xml_fixture.h"

using template_test::Narrow;
using template_test::XmlDoc;

namespace {

// A tree built from a `plugin` element the way a load builds it: default
// formats, the root prepared from them, the nodes in a private heap.
class Tree {
public:
    // A heapMaximum of 0 lets the heap grow as needed; a nonzero value caps it, which is how a
    // test makes the build run out of memory. A failed build is kept in m_result and not asserted
    // here, so such a test can look at what was left behind.
    explicit Tree(const std::u16string& pluginXml, SIZE_T heapMaximum = 0)
        : m_doc(u"<pnxml><default fgcolor='#000001'/>" + pluginXml + u"</pnxml>") {
        EXPECT_EQ(m_doc.parsed(), S_OK);
        hs::ComPtr<IXMLDOMNode> defaultElement(m_doc.Select(u"default"));
        m_plugin = m_doc.Select(u"plugin");
        std::memset(&m_defaults, 0, sizeof(m_defaults));
        BuildDefaultFormats(defaultElement.Get(), m_plugin.Get(), &m_defaults, &m_cache);
        // The count has to come before HeapCreate, whose initial size is derived from it, and the
        // root must be prepared before the build because the children take their formats from it.
        m_count = CountTemplateNodes(m_plugin.Get());
        m_heap = HeapCreate(HEAP_NO_SERIALIZE, (m_count + kSpareHeapNodes) * kTemplateNodeStatedSize, heapMaximum);
        PrepareRootNode(&m_root, &m_defaults);
        m_result = BuildTemplateTree(m_plugin.Get(), &m_root, m_heap, &m_cache);
    }
    // Destroying the heap releases all the nodes at once; the root is a member and not part of it.
    // Pointers from child() end with the Tree.
    ~Tree() { HeapDestroy(m_heap); }

    TemplateNode& root() { return m_root; }
    // The index is not checked, so callers keep it below root().childCount.
    TemplateNode* child(int i) { return m_root.children[i]; }
    LONG count() const { return m_count; }
    HRESULT result() const { return m_result; }
    const DefaultFormats& defaults() const { return m_defaults; }
    ImageCache& cache() { return m_cache; }

private:
    XmlDoc m_doc;
    hs::ComPtr<IXMLDOMNode> m_plugin;
    DefaultFormats m_defaults;
    ImageCache m_cache;
    HANDLE m_heap = 0;
    LONG m_count = 0;
    // The top nodes' parent pointers refer to this member, so a Tree has to stay where it was
    // built.
    TemplateNode m_root;
    HRESULT m_result = E_FAIL;
};

std::string Text(const TemplateNode* node) { return Narrow(node->text); }

// The spelling matters: "PendingTasks" is still taken as a field despite its capital, while
// "Label" near the end is not taken as a label. The comment, the unknown widget and the stray text
// are there to show what is counted, what becomes a node and what belongs to a row.
const char16_t kTemplate[] =
    u"<plugin height='40'>"
    u"<background bgcolor='#000000'/>"
    u"<format fgcolor='#010101'/>"
    u"<label fgcolor='#0000FF' y='2' font-size='14'>Open: <PendingTasks padding-left='3'/><!-- a note -->"
    u"<text fgcolor='#00FF00'>due <todaysTasks/></text>"
    u"<icon filename='icons/a.ico' iconsize='large' iconindex='2'/>"
    u"<widget><pendingTasks/></widget>"
    u"<label>inner <overdueTasks/></label></label>"
    u"<label y='20'><timeString format='HH:mm' timebase='system' offset='-60' size='40'/><clock/>"
    u"<Label/></label>"
    u"stray"
    u"</plugin>";

TEST(TemplateTree, KindsRowsAndChildrenOfAFullTemplate) {
    Tree tree(kTemplate);
    ASSERT_EQ(tree.result(), S_OK);
    // Every node counts, the comment included.
    EXPECT_EQ(tree.count(), 20);

    TemplateNode& root = tree.root();
    EXPECT_EQ(root.kind, NODE_ROOT);
    ASSERT_EQ(root.childCount, 5);
    // In document order: background and format are inert, then come the two labels and the stray
    // text.
    const int rootKinds[] = {NODE_INERT, NODE_INERT, NODE_LABEL, NODE_LABEL, NODE_LITERAL_TEXT};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.child(i)->kind, rootKinds[i]) << i;
        EXPECT_EQ(tree.child(i)->parent, &root);
    }
    TemplateNode* stray = tree.child(4);
    EXPECT_EQ(Text(stray), "stray");
    EXPECT_EQ(stray->row, nullptr);  // outside every row

    TemplateNode* row = tree.child(2);
    EXPECT_TRUE(row->isRow);
    EXPECT_FALSE(row->leaf);
    // A row has no enclosing row of its own here; only what lies inside it points back to it.
    EXPECT_EQ(row->row, nullptr);
    ASSERT_EQ(row->childCount, 6);  // the comment makes no node
    const int rowChildKinds[] = {NODE_LITERAL_TEXT, DF_PENDING_TASKS, NODE_TEXT_GROUP, NODE_ICON, NODE_INERT,
                                 NODE_LABEL};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row->children[i]->kind, rowChildKinds[i]) << i;

    // Row items: the leaves in document order, the group's content included,
    // the group itself and the inner row's content not.
    ASSERT_EQ(row->rowItemCount, 5);
    TemplateNode* group = row->children[2];
    EXPECT_EQ(row->rowItems[0], row->children[0]);
    EXPECT_EQ(row->rowItems[1], row->children[1]);
    EXPECT_EQ(row->rowItems[2], group->children[0]);
    EXPECT_EQ(row->rowItems[3], group->children[1]);
    EXPECT_EQ(row->rowItems[4], row->children[3]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(row->rowItems[i]->leaf);
        EXPECT_EQ(row->rowItems[i]->row, row);
    }
    EXPECT_EQ(group->row, row);
    EXPECT_FALSE(group->leaf);
    EXPECT_EQ(Text(group->children[0]), "due ");
    EXPECT_EQ(group->children[1]->kind, DF_TODAYS_TASKS);

    TemplateNode* field = row->children[1];
    EXPECT_EQ(Text(field), "PendingTasks");  // the element's name until painted

    TemplateNode* widget = row->children[4];
    // The field inside the widget is still among the 20 counted nodes, so the count may exceed
    // what is built but covers it.
    EXPECT_EQ(widget->childCount, 0);  // inert content is not visited
    EXPECT_EQ(widget->row, nullptr);

    TemplateNode* inner = row->children[5];
    EXPECT_TRUE(inner->isRow);
    ASSERT_EQ(inner->rowItemCount, 2);
    EXPECT_EQ(inner->rowItems[1]->kind, DF_OVERDUE_TASKS);
    EXPECT_EQ(inner->rowItems[1]->row, inner);

    TemplateNode* second = tree.child(3);
    ASSERT_EQ(second->childCount, 3);
    // The time and the clock are items; the inert third child is a child of the row without being
    // one.
    EXPECT_EQ(second->rowItemCount, 2);
    EXPECT_EQ(second->children[2]->kind, NODE_INERT);  // "Label" is not "label"
}

TEST(TemplateTree, LiteralsCopyFormatsWholeOtherNodesInherit) {
    Tree tree(kTemplate);
    TemplateNode* row = tree.child(2);
    // Colours are stored with red in the lowest byte, so '#0000FF' reads as 0x00FF0000.
    const ItemFormat& rowFormat = row->normalFormat;
    // The row's own attributes over the plugin's formats over the defaults.
    EXPECT_EQ(rowFormat.textColor, 0x00FF0000u);
    EXPECT_TRUE(rowFormat.yPresent);
    // The plugin's format element wins over the default element: '#000001' from the fixture would
    // have read as 0x00010000.
    EXPECT_EQ(tree.defaults().normalItem.textColor, 0x00010101u);

    TemplateNode* literal = row->children[0];
    EXPECT_EQ(Text(literal), "Open: ");
    // Comparing every byte takes in y and its presence flag, which an element such as the field
    // below does not inherit. Only a copy of the whole struct passes.
    EXPECT_EQ(std::memcmp(&literal->normalFormat, &row->normalFormat, sizeof(ItemFormat)), 0);
    EXPECT_EQ(std::memcmp(&literal->selectedFormat, &row->selectedFormat, sizeof(ItemFormat)), 0);

    TemplateNode* field = row->children[1];
    EXPECT_EQ(field->normalFormat.textColor, 0x00FF0000u);  // inherited
    // A presence flag tells that the node itself carries the attribute, so an inherited colour
    // arrives with its flag unset.
    EXPECT_FALSE(field->normalFormat.fgcolorPresent);
    EXPECT_EQ(field->normalFormat.fontDescription.lfHeight, 14);
    EXPECT_FALSE(field->normalFormat.yPresent);  // placement is not inherited
    EXPECT_EQ(field->normalFormat.y, 0);
    EXPECT_TRUE(field->normalFormat.paddingLeftPresent);  // its own
    EXPECT_EQ(field->normalFormat.paddingLeft, 3);
    EXPECT_EQ(field->selectedFormat.paddingLeft, 3);  // own attributes apply to both states

    TemplateNode* group = row->children[2];
    // The nearest ancestor decides: the group's green replaces the row's blue for both of its
    // children.
    EXPECT_EQ(group->children[1]->normalFormat.textColor, 0x0000FF00u);  // from the group
    EXPECT_EQ(group->children[0]->normalFormat.textColor, 0x0000FF00u);

    // Inert elements still get formats.
    EXPECT_TRUE(tree.child(0)->normalFormat.bgcolorPresent);
}

TEST(TemplateTree, IconsAndTimeFields) {
    Tree tree(kTemplate);
    TemplateNode* icon = tree.child(2)->children[3];
    // The word "large" becomes 32 pixels.
    EXPECT_EQ(icon->size, 32);
    EXPECT_EQ(icon->iconIndex, 2);
    EXPECT_EQ(icon->imageType, 4);
    EXPECT_NE(icon->image, nullptr);  // created, though the file is not there
    // The relative name is resolved to a path under Home, and its forward slash becomes a
    // backslash.
    EXPECT_NE(std::u16string(icon->text).find(u"Home\\icons\\a.ico"), std::u16string::npos);

    TemplateNode* time = tree.child(3)->children[0];
    EXPECT_EQ(time->kind, DF_TIME_STRING);
    // For a time field the text first holds the format picture, not a time.
    EXPECT_EQ(Text(time), "HH:mm");
    EXPECT_TRUE(time->systemTimeBase);
    EXPECT_EQ(time->offset, -60);
    EXPECT_EQ(time->size, 40);
    // A time field's size is also its width in both states, yet wPresent stays unset because no
    // width attribute was written.
    EXPECT_EQ(time->normalFormat.w, 40);
    EXPECT_EQ(time->selectedFormat.w, 40);
    EXPECT_FALSE(time->normalFormat.wPresent);

    TemplateNode* clock = tree.child(3)->children[1];
    EXPECT_EQ(clock->kind, DF_CLOCK);
    EXPECT_EQ(Text(clock), "");  // no "format"
    // Without a size attribute the size is 32, but the width stays 0: only a written size is
    // carried over to w.
    EXPECT_EQ(clock->size, 32);
    EXPECT_FALSE(clock->systemTimeBase);
    EXPECT_EQ(clock->normalFormat.w, 0);
}

TEST(TemplateTree, ArraysAndTextAreNeverOverrun) {
    std::u16string many = u"<plugin>";
    for (int i = 0; i < 30; ++i) many += u"<label/>";
    many += u"<label>";
    for (int g = 0; g < 3; ++g) {
        many += u"<text>";
        for (int i = 0; i < 10; ++i) many += u"<pendingTasks/>";
        many += u"</text>";
    }
    many += u"</label></plugin>";
    Tree crowded(many);
    EXPECT_EQ(crowded.result(), S_OK);
    EXPECT_EQ(crowded.root().childCount, kMaxChildren);  // the last label was the 31st child: dropped

    // 26 leaves in one row through two groups: the row keeps the first 20.
    std::u16string fields;
    for (int i = 0; i < 25; ++i) fields += u"<overdueTasks/>";
    Tree rows(u"<plugin><label><text>" + fields + u"</text><text><pendingTasks/></text></label></plugin>");
    TemplateNode* row = rows.child(0);
    EXPECT_EQ(row->rowItemCount, kMaxRowItems);
    // The group's own child array is cut as well, so its 25 fields leave kMaxChildren nodes.
    EXPECT_EQ(row->children[0]->childCount, kMaxChildren);
    // A full item list does not stop the build: the second group's leaf is still made and still
    // points to its row.
    EXPECT_EQ(row->children[1]->children[0]->row, row);

    Tree longText(u"<plugin><label>" + std::u16string(600, u'x') + u"</label></plugin>");
    TemplateNode* literal = longText.child(0)->children[0];
    // The 600 characters are cut to leave room for the terminating null.
    EXPECT_EQ(hs::WideLength(literal->text), kNodeTextCapacity - 1);
}

TEST(TemplateTree, AnExhaustedHeapStopsTheBuildCleanly) {
    std::u16string labels = u"<plugin>";
    for (int i = 0; i < 10; ++i) labels += u"<label>a</label>";
    labels += u"</plugin>";
    // Ten labels with a text each need 20 nodes, while the cap is the size of three.
    Tree tree(labels, 3 * sizeof(TemplateNode));
    EXPECT_EQ(tree.result(), E_OUTOFMEMORY);
    EXPECT_LT(tree.root().childCount, 10);
    // After a failure childCount covers only children that were really made, so a loop bounded by
    // it meets no null pointer.
    for (int i = 0; i < tree.root().childCount; ++i) EXPECT_NE(tree.child(i), nullptr);
}

TEST(TemplateTree, DeepNestingNeitherOverflowsNorUndercounts) {
    // Far deeper than any layout: counting and building stop at a depth
    // limit instead of running out of stack, and the count still covers
    // every node built, so the heap sized from it is never too small.
    std::u16string deep = u"<plugin><label>";
    for (int i = 0; i < 200000; ++i) deep += u"<text>";
    for (int i = 0; i < 200000; ++i) deep += u"</text>";
    deep += u"</label></plugin>";
    Tree tree(deep);
    EXPECT_EQ(tree.result(), S_OK);
    LONG built = 0;
    // Each level has a single child, so following the first child visits every node built.
    for (const TemplateNode* node = tree.child(0); node; node = node->childCount ? node->children[0] : nullptr) {
        ++built;
    }
    EXPECT_GT(built, 100);
    EXPECT_GE(tree.count(), built);
}

TEST(FindEnclosingRow, NearestRowOrFailure) {
    // The search uses only parent and isRow, so zeroed nodes on the stack are enough; top is not a
    // row and has no parent, which ends the search.
    TemplateNode top = {}, label = {}, group = {}, leaf = {};
    label.isRow = true;
    label.parent = &top;
    group.parent = &label;
    leaf.parent = &group;
    TemplateNode* row = nullptr;
    EXPECT_EQ(FindEnclosingRow(&leaf, &row), S_OK);
    EXPECT_EQ(row, &label);
    // Reset so that the check below shows a failed search leaves the output untouched or null, not
    // holding the earlier result.
    row = nullptr;
    EXPECT_EQ(FindEnclosingRow(&label, &row), E_FAIL);  // a row is not its own row
    EXPECT_EQ(row, nullptr);
}

}  // namespace
