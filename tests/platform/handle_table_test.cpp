/*
 * Checks that the handle table gives two objects separate, non-zero handles, finds an object only
 * under its own kind or Any, and forgets it once it is removed. The lookups come first because
 * they need both entries live.
 */
#include "platform/base/handle_table.h"

#include <gtest/gtest.h>

namespace {

struct Thing : hs::HandleObject {
    int value = 0;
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
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Pen), nullptr);  // wrong kind
    EXPECT_EQ(hs::LookupHandleAs<Thing>(hb, hs::HandleKind::Pen), b);
    EXPECT_TRUE(hs::RemoveHandle(ha, hs::HandleKind::Event));
    EXPECT_FALSE(hs::RemoveHandle(ha, hs::HandleKind::Event));  // already gone
    EXPECT_EQ(hs::LookupHandle(ha, hs::HandleKind::Any), nullptr);
    EXPECT_EQ(hs::LookupHandle(0, hs::HandleKind::Any), nullptr);
    // Any matches on removal too, so the Pen entry goes without its kind being named.
    EXPECT_TRUE(hs::RemoveHandle(hb, hs::HandleKind::Any));
}

}  // namespace
