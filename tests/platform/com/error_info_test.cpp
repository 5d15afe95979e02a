// The thread's error object: what a component leaves for its caller's next
// look, and nothing beyond it.
#include "platform/com/error_info.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/com_ptr.h"

namespace {

std::u16string DescriptionOf(IErrorInfo* info) {
    hs::BstrPtr text;
    EXPECT_EQ(info->GetDescription(text.Out()), S_OK);
    return text.Get() ? std::u16string(text.Get(), SysStringLen(text.Get())) : std::u16string();
}

TEST(ErrorInfoTest, TheSlotGivesWhatWasSetOnceAndOnlyOnItsThread) {
    hs::ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.Out()), S_OK);
    ASSERT_EQ(created->SetDescription(const_cast<LPOLESTR>(u"the text is too long")), S_OK);
    ASSERT_EQ(created->SetGUID(IID_IStream), S_OK);
    hs::ComPtr<IErrorInfo> info;
    ASSERT_EQ(created.As(IID_IErrorInfo, info), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);

    // Another thread has a slot of its own, empty.
    HRESULT elsewhere = E_FAIL;
    std::thread([&] {
        hs::ComPtr<IErrorInfo> other;
        elsewhere = GetErrorInfo(0, other.Out());
    }).join();
    EXPECT_EQ(elsewhere, S_FALSE);

    hs::ComPtr<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.Out()), S_OK);
    EXPECT_EQ(taken.Get(), info.Get());
    EXPECT_EQ(DescriptionOf(taken.Get()), u"the text is too long");
    GUID guid = GUID_NULL;
    EXPECT_EQ(taken->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualIID(guid, IID_IStream));
    // Taken out, it is gone.
    EXPECT_EQ(GetErrorInfo(0, taken.Out()), S_FALSE);
    EXPECT_EQ(taken.Get(), nullptr);

    // Emptied by a null object; the reserved argument must be 0.
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(hs::TakeErrorDescription(), "");
    EXPECT_EQ(SetErrorInfo(1, info.Get()), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, taken.Out()), E_INVALIDARG);
}

TEST(ErrorInfoTest, ADescriptionGoesToTheCallerInUtf8) {
    ASSERT_TRUE(hs::SetErrorDescription(IID_IUnknown, u"plus de 8\u00a0Mi caract\u00e8res"));
    EXPECT_EQ(hs::TakeErrorDescription(), "plus de 8\u00a0Mi caract\u00e8res");
    EXPECT_EQ(hs::TakeErrorDescription(), "");
}

}  // namespace
