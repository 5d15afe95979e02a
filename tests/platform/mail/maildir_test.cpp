// Unread mail in Maildirs: what counts, where it is looked for, and the
// watch that reports a message as it arrives or is read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/mail/maildir.h"
#include "tests/support/test_env.h"

namespace {

// A Maildir with its three folders; each message given by its place and name.
std::string MakeMaildir(const std::string& path, const std::vector<std::string>& messages) {
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) mkdir((path + sub).c_str(), 0700);
    for (const std::string& m : messages) hs_test::WriteFile(path + "/" + m, "Subject: hello\n\nbody\n");
    return path;
}

TEST(MaildirTest, FlagsOfAMessageName) {
    struct Case {
        const char* name;
        bool seen, trashed;
    } cases[] = {
        {"1700000000.M1P2.host:2,S", true, false},
        {"1700000000.M1P2.host:2,FRS", true, false},
        {"1700000000.M1P2.host:2,ST", true, true},
        {"1700000000.M1P2.host:2,T", false, true},
        {"1700000000.M1P2.host:2,", false, false},
        {"1700000000.M1P2.host", false, false},          // no info part: no flags
        {"1700000000.M1P2.host:1,S", false, false},      // experimental semantics, not flags
        {"odd:2,S.host:2,R", false, false},              // the last info part holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hs::MessageFlags flags = hs::ReadMessageFlags(c.name);
        EXPECT_EQ(flags.seen, c.seen);
        EXPECT_EQ(flags.trashed, c.trashed);
    }
}

TEST(MaildirTest, NewSeenAndTrashedMessages) {
    const std::string root = hs_test::MakeTempDir("mail");
    MakeMaildir(root + "/inbox", {"new/1.a.host", "new/2.a.host", "cur/3.a.host:2,S", "cur/4.a.host:2,", "cur/5.a.host:2,T",
                                  "cur/6.a.host:2,RF", "tmp/7.a.host", "cur/.hidden:2,"});
    EXPECT_EQ(hs::CountUnreadMail({root + "/inbox"}), 4) << "two new, and two in cur/ neither seen nor trashed";
}

TEST(MaildirTest, MaildirPlusPlusFoldersCountButNotTheTrash) {
    const std::string root = MakeMaildir(hs_test::MakeTempDir("mailpp") + "/Mail", {"new/1.a.host"});
    MakeMaildir(root + "/.Lists", {"new/2.a.host", "cur/3.a.host:2,"});
    MakeMaildir(root + "/.Trash", {"new/4.a.host", "cur/5.a.host:2,"});
    MakeMaildir(root + "/.Junk", {"new/6.a.host"});
    mkdir((root + "/.notamaildir").c_str(), 0700);
    EXPECT_EQ(hs::CountUnreadMail({root}), 3);
    EXPECT_EQ(hs::CountUnreadMail({root, root + "/missing"}), 3) << "a folder that is not there counts none";
}

TEST(MaildirTest, LocationFromTheSettingThenTheEnvironment) {
    setenv("HOMESCREEN_MAIL", "/a:/b", 1);
    EXPECT_EQ(hs::MailLocation(), (std::vector<std::string>{"/a", "/b"}));
    hs::SetMailPaths({"/c"});
    EXPECT_EQ(hs::MailLocation(), (std::vector<std::string>{"/c"}));
    hs::SetMailPaths({});
    unsetenv("HOMESCREEN_MAIL");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(hs::MailLocation(), (std::vector<std::string>{"/home/someone/Maildir"}));
    setenv("HOME", home.c_str(), 1);
}

TEST(MaildirTest, ArrivalAndReadingAreReported) {
    const std::string box = MakeMaildir(hs_test::MakeTempDir("livemail") + "/box", {"new/1.a.host"});
    hs::MailWatch change(hs::WatchMail());
    ASSERT_TRUE(change);
    EXPECT_EQ(hs::CountUnreadMail({box}), 1);  // the first count sets up the watch
    // Delivery writes into tmp/ and renames into new/.
    hs_test::WriteFile(box + "/tmp/2.b.host", "Subject: more\n\n");
    ASSERT_EQ(rename((box + "/tmp/2.b.host").c_str(), (box + "/new/2.b.host").c_str()), 0);
    EXPECT_EQ(WaitForSingleObject(change.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(hs::CountUnreadMail({box}), 2);
    // A reader moves it to cur/ and marks it seen.
    ASSERT_EQ(rename((box + "/new/1.a.host").c_str(), (box + "/cur/1.a.host:2,S").c_str()), 0);
    EXPECT_EQ(WaitForSingleObject(change.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(hs::CountUnreadMail({box}), 1);
}

}  // namespace
