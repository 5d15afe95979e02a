/*
 * Checks that a handle finds its object only under a fitting kind and only until it is removed.
 * Objects are compared as shared pointers, so a look-up must return the very object that was
 * added. The tests go from one thread, through a removal made by a second thread, to a reader
 * racing a writer. Destructor counts show that the table keeps no object alive after removal.
 */
#include "platform/base/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Thing : hs::HandleObject {
    int value = 0;
};

// Counts its own end.
struct Watched : hs::HandleObject {
    // The counter is borrowed and must outlive the object. It is atomic because the last owner may
    // let go on any thread.
    explicit Watched(std::atomic<int>* ends) : ends(ends) {}
    ~Watched() override { ++*ends; }
    std::atomic<int>* ends;
};

TEST(HandleTable, IssuesDistinctNonzeroHandlesAndChecksTheirKind) {
    auto a = std::make_shared<Thing>();
    auto b = std::make_shared<Thing>();
    HANDLE ha = hs::AddHandle(a, hs::HandleKind::Event);
    HANDLE hb = hs::AddHandle(b, hs::HandleKind::Pen);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, INVALID_HANDLE_VALUE);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Event), a);
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Any), a);
    // A kind mismatch looks just like an unknown handle: null. Any, used above, matches whatever
    // the kind.
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Pen), nullptr);  // wrong kind
    EXPECT_EQ(hs::LookupHandleAs<Thing>(hb, hs::HandleKind::Pen), b);
    EXPECT_TRUE(hs::RemoveHandle(ha, hs::HandleKind::Event));
    EXPECT_FALSE(hs::RemoveHandle(ha, hs::HandleKind::Event));  // already gone
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Any), nullptr);
    EXPECT_EQ(hs::LookupHandle(0, hs::HandleKind::Any), nullptr);
    EXPECT_TRUE(hs::RemoveHandle(hb, hs::HandleKind::Any));
}

// A thread's recent look-ups answer again only while nothing was removed:
// looked up a moment before, a handle is still gone once removed, from this
// thread or another, and an object still ends with its last owner.
TEST(HandleTable, AHandleLookedUpJustBeforeIsGoneOnceRemoved) {
    std::atomic<int> ends{0};
    auto held = std::make_shared<Watched>(&ends);
    HANDLE h = hs::AddHandle(held, hs::HandleKind::Brush);
    // Repeated so that the handle is a recent look-up of this thread when the wrong kind and the
    // removal are tried.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(hs::LookupHandle(h, hs::HandleKind::Brush), held);
    EXPECT_EQ(hs::LookupHandle(h, hs::HandleKind::Pen), nullptr) << "a recent look-up of another kind";
    EXPECT_TRUE(hs::RemoveHandle(h, hs::HandleKind::Brush));
    EXPECT_EQ(hs::LookupHandle(h, hs::HandleKind::Brush), nullptr) << "removed while its object is still held";
    // After the removal this is the only owner left, so the reset must run the destructor at once
    // and take ends from 0 to 1.
    held.reset();
    EXPECT_EQ(ends.load(), 1) << "a recent look-up kept the object alive";

    auto other = std::make_shared<Watched>(&ends);
    HANDLE h2 = hs::AddHandle(other, hs::HandleKind::Font);
    ASSERT_EQ(hs::LookupHandle(h2, hs::HandleKind::Font), other);
    // The join ensures the removal is complete before this thread, which looked the handle up just
    // above, asks again.
    std::thread([h2] { EXPECT_TRUE(hs::RemoveHandle(h2, hs::HandleKind::Font)); }).join();
    EXPECT_EQ(hs::LookupHandle(h2, hs::HandleKind::Any), nullptr) << "removed by another thread";
    // A handle no longer in the table has no kind of its own, and Any is the answer for that.
    EXPECT_EQ(hs::KindOfHandle(h2), hs::HandleKind::Any);
    other.reset();
    EXPECT_EQ(ends.load(), 2);
}

// Threads looking up and removing handles at once never get a removed one.
TEST(HandleTable, LookUpsRacingRemovalsNeverSeeARemovedHandle) {
    constexpr int kRounds = 2000;
    std::atomic<HANDLE> current{0};
    std::atomic<bool> removed{false}, stop{false};
    std::atomic<int> stale{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The handle must be read before the flag. If the flag is then true, this handle's
            // removal had already finished, so a hit is stale. Read the other way round, an old
            // true could be paired with the next round's live handle and count falsely.
            const HANDLE h = current.load();
            const bool gone = removed.load();
            if (h && hs::LookupHandle(h, hs::HandleKind::Icon) && gone) ++stale;
        }
    });
    std::vector<std::shared_ptr<Thing>> keep;
    for (int i = 0; i < kRounds; ++i) {
        auto thing = std::make_shared<Thing>();
        keep.push_back(thing);  // held elsewhere: only the table's answer says it is gone
        // Cleared before the new handle is published, so the reader cannot match the new handle
        // with the previous round's true.
        removed.store(false);
        const HANDLE h = hs::AddHandle(thing, hs::HandleKind::Icon);
        current.store(h);
        for (int j = 0; j < 20; ++j) ASSERT_EQ(hs::LookupHandle(h, hs::HandleKind::Icon), thing);
        ASSERT_TRUE(hs::RemoveHandle(h, hs::HandleKind::Icon));
        // Raised only after RemoveHandle has returned; a look-up that overlaps the removal may
        // still succeed and is not counted.
        removed.store(true);
        ASSERT_EQ(hs::LookupHandle(h, hs::HandleKind::Icon), nullptr);
    }
    stop.store(true);
    // Once the reader has ended, the count below is final.
    reader.join();
    EXPECT_EQ(stale.load(), 0);
}

}  // namespace
