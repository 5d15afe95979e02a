/*
 * Checks that owning wrappers release what they hold exactly once, at the right moment and with
 * the right function. A table of small scenarios runs on an owner of plain ints whose release
 * writes to a shared log, and each log is compared with the expected order. The later tests use
 * real events, brushes, heap blocks, streams and variants, and ask the underlying service whether
 * the resource is gone.
 */
#include "platform/base/owned.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"

namespace {

// Every release, in order, so that a release twice or not at all shows.
std::vector<int> g_released;
// Stands where a real release function would, logging the number instead of freeing anything.
struct RecordRelease {
    void operator()(int resource) const { g_released.push_back(resource); }
};
using Recorded = hs::Owned<int, RecordRelease>;

TEST(OwnedTest, ReleasesEachResourceExactlyOnceWhateverHappensToTheOwner) {
    // The run functions capture nothing, as a plain function pointer requires, which is why the
    // log is a global.
    struct Case {
        const char* what;
        void (*run)();
        std::vector<int> released;
    };
    const Case cases[] = {
        {"scope end", [] { Recorded a(1); }, {1}},
        {"nothing held", [] { Recorded a; }, {}},
        {"moved into a new owner",
         [] {
             Recorded a(1);
             // Both owners end here, but a is empty by then, so 1 is logged once.
             Recorded b(std::move(a));
         },
         {1}},
        {"moved over a held one",
         [] {
             Recorded a(1), b(2);
             // b releases its 2 during the assignment and the 1 it took over at scope end, giving
             // {2, 1}.
             b = std::move(a);
             EXPECT_EQ(g_released, std::vector<int>{2}) << "the replaced one goes at once";
         },
         {2, 1}},
        {"moved onto itself",
         [] {
             Recorded a(1);
             Recorded& same = a;
             // The reference makes this a genuine self-move. The owner must keep 1 and release it
             // only at scope end.
             a = std::move(same);
             EXPECT_TRUE(a);
         },
         {1}},
        {"reset to another",
         [] {
             Recorded a(1);
             a.Reset(2);
         },
         {1, 2}},
        {"detached",
         [] {
             Recorded a(1);
             // Detach hands the resource to the caller, so nothing is logged.
             EXPECT_EQ(a.Detach(), 1);
             EXPECT_FALSE(a);
         },
         {}},
        {"filled through Out",
         [] {
             // Out releases the held 1 before giving out the address; the 2 written through it is
             // then owned and released at scope end.
             Recorded a(1);
             *a.Out() = 2;
             EXPECT_EQ(a.Get(), 2);
         },
         {1, 2}},
    };
    for (const Case& c : cases) {
        g_released.clear();
        c.run();
        // Compared after run has returned, since the releases at scope end happen as its locals
        // go.
        EXPECT_EQ(g_released, c.released) << c.what;
    }
}

TEST(OwnedTest, TheServicesOwnersGiveBackWithTheirOwnFunction) {
    // Raw copies declared outside the block, so that the handles can still be looked up after
    // their owners are gone.
    HANDLE event = 0;
    HGDIOBJ brush = 0;
    {
        hs::KernelHandle ownedEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        hs::GdiObject ownedBrush(CreateSolidBrush(0x00030201));
        event = ownedEvent.Get();
        brush = ownedBrush.Get();
        // Shows both handles are live first; without this the nulls after the block would prove
        // nothing.
        ASSERT_NE(nullptr, hs::LookupHandle(event, hs::HandleKind::Event));
        ASSERT_NE(nullptr, hs::LookupHandle(brush, hs::HandleKind::Brush));
    }
    EXPECT_EQ(nullptr, hs::LookupHandle(event, hs::HandleKind::Event));
    EXPECT_EQ(nullptr, hs::LookupHandle(brush, hs::HandleKind::Brush));

    // A block goes back to the heap it came from, which stays.
    hs::OwnedHeap heap(HeapCreate(HEAP_NO_SERIALIZE, 0, 0));
    ASSERT_TRUE(heap);
    void* block = nullptr;
    {
        // The second argument tells the release which heap to free into. heap is declared earlier
        // and so outlives the block.
        hs::HeapBlock<int> owned(static_cast<int*>(HeapAlloc(heap.Get(), 0, sizeof(int))), {heap.Get()});
        block = owned.Get();
        ASSERT_NE(nullptr, block);
    }
    EXPECT_FALSE(HeapFree(heap.Get(), 0, block)) << "already freed";
    EXPECT_NE(nullptr, hs::LookupHandle(heap.Get(), hs::HandleKind::Heap));

    int descriptor = -1;
    {
        hs::OwnedStream stream(std::tmpfile());
        ASSERT_TRUE(stream);
        // Taken while the stream is open; afterwards F_GETFD fails with -1 because the descriptor
        // is closed.
        descriptor = fileno(stream.Get());
    }
    EXPECT_EQ(-1, fcntl(descriptor, F_GETFD)) << "the stream was closed";
}

TEST(OwnedTest, AVariantIsClearedBeforeItIsFilledAgainAndWhenItGoes) {
    // A BSTR left behind is a leak the sanitizer reports.
    hs::OwnedVariant text(hs::BstrPtr(SysAllocString(u"first")));
    ASSERT_EQ(text->vt, VT_BSTR);
    const hs::OwnedVariant second(hs::BstrPtr(SysAllocString(u"second")));
    // VariantCopy duplicates the string, so each variant frees its own; sharing one pointer would
    // free it twice.
    ASSERT_EQ(S_OK, VariantCopy(text.Out(), second.Get()));
    EXPECT_EQ(std::u16string_view(text->bstrVal), u"second");
    EXPECT_NE(text->bstrVal, second->bstrVal) << "a copy of its own";
}

}  // namespace
