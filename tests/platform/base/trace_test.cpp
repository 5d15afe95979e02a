/*
 * Steers the trace functions through the HOMESCREEN_TRACE environment variable: unset gives
 * silence, a path gives that file, and a dash gives standard error.
 */
#include "platform/base/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace {

TEST(TraceTest, SilentUnlessSwitchedOn) {
    unsetenv("HOMESCREEN_TRACE");
    EXPECT_FALSE(hs::TraceEnabled());
    testing::internal::CaptureStderr();
    hs::TraceFormat("Node Count: %ld  Memory: %ld", 3L, 3L * 2212);
    hs::TraceText("anything");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(TraceTest, OneLinePerTextInTheNamedFile) {
    std::string file = hs_test::MakeTempDir("trace") + "/trace.log";
    setenv("HOMESCREEN_TRACE", file.c_str(), 1);
    EXPECT_TRUE(hs::TraceEnabled());
    hs::TraceFormat("Node Count: %ld  Memory: %ld", 3L, 3L * 2212);
    // The text brings its own CR LF, yet the file must show one plain newline after it.
    hs::TraceText("Gnomon::OnEvent - got event PE_PAINT\r\n");
    hs::TraceText16(u"wide \u00e9");
    // An empty text still takes a line, hence the second newline at the end of the expected
    // content.
    hs::TraceFormat("%s", "");
    EXPECT_EQ("Node Count: 3  Memory: 6636\nGnomon::OnEvent - got event PE_PAINT\nwide \xc3\xa9\n\n",
              hs_test::ReadFile(file));
    unsetenv("HOMESCREEN_TRACE");
}

TEST(TraceTest, DashMeansStandardError) {
    setenv("HOMESCREEN_TRACE", "-", 1);
    testing::internal::CaptureStderr();
    hs::TraceFormat("m_settings.m_height %i", 80);
    EXPECT_EQ("m_settings.m_height 80\n", testing::internal::GetCapturedStderr());
    unsetenv("HOMESCREEN_TRACE");
}

}  // namespace
