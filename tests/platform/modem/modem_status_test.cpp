// The modem fields from ModemManager over D-Bus: against a service of that
// shape on a bus of the test's own, with no such service, and with no bus;
// and the reading of replies of the wrong shape.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/modem/modem_status.h"
#include "tests/support/test_env.h"

// POSIX leaves it to the program to declare this; StartMock passes it on so that the child gets
// the current environment.
extern char** environ;

namespace {

// A message bus of the test's own, standing in for the system bus.
class PrivateBus {
public:
    // The daemon prints its address on the first line and its process id on the second, and the
    // reads follow that order. With --fork it lives on after pclose, which is why the id is kept.
    // If it can't be started the address stays empty, and the tests check for that.
    PrivateBus() {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char line[512] = {};
        if (fgets(line, sizeof line, out)) m_address = Trimmed(line);
        if (fgets(line, sizeof line, out)) m_pid = std::atoi(line);
        pclose(out);
    }
    ~PrivateBus() {
        // The test for a positive id matters: kill with 0 would signal the test's own process
        // group.
        if (m_pid > 0) kill(m_pid, SIGTERM);
    }
    const std::string& Address() const { return m_address; }

private:
    // fgets keeps the line end, which would otherwise become part of the address.
    static std::string Trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    std::string m_address;
    pid_t m_pid = 0;
};

// A python that has dbusmock: the system's, where the one on PATH may be another.
std::string PythonWithDbusmock() {
    // The exit status of a bare import decides, and the first python that passes is used. An empty
    // result makes the test skip instead of fail.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import dbusmock' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

// Keeps the system bus address of the environment and puts it back after each test, and ends the
// mock service if one was started. A PrivateBus is local to the test body, so it is gone before
// TearDown runs.
class ModemStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_hadAddress = old != nullptr;
        if (old) m_oldAddress = old;
    }
    void TearDown() override {
        if (m_mock > 0) {
            kill(m_mock, SIGTERM);
            // Waiting collects the child, so no zombie is left even if it had already ended by
            // itself.
            waitpid(m_mock, nullptr, 0);
        }
        if (m_hadAddress) setenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // True means only that the process was started, not that its service answers. The bus address
    // has to be in the environment before the call, because the child takes its copy at that
    // moment.
    bool StartMock(const std::string& python) {
        const std::string tmpl = std::string(HS_SOURCE_DIR) + "/tests/platform/modem/modem_manager_mock.py";
        // The array borrows the texts of python and tmpl, which outlive the spawn, and must end
        // with a null pointer.
        const char* argv[] = {python.c_str(), "-m", "dbusmock", "--template", tmpl.c_str(), nullptr};
        // Its log of every call goes nowhere.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        // The p form searches PATH, which the plain name "python3" needs.
        const bool started = posix_spawnp(&m_mock, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        return started;
    }
    pid_t m_mock = 0;
    std::string m_oldAddress;
    bool m_hadAddress = false;
};

TEST_F(ModemStatusTest, OperatorRegistrationAndReceivedMessagesFromTheService) {
    const std::string python = PythonWithDbusmock();
    if (python.empty()) GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup.sh installs it)";
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon could not start a bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
    ASSERT_TRUE(StartMock(python));
    // The service is there once it answers; until then there is no modem.
    hs::ModemStatus status;
    // Up to 300 tries with a pause of 100 ms give the service at least 30 seconds to come up, and
    // the loop ends at the first answer that has a modem.
    for (int attempt = 0; attempt < 300 && !status.present; ++attempt) {
        status = hs::ReadModemStatus(1000);
        if (!status.present) usleep(100 * 1000);
    }
    ASSERT_TRUE(status.present);
    EXPECT_EQ(status.carrier, "Example Mobile");
    EXPECT_EQ(status.registration, "roaming");
    EXPECT_EQ(status.receivedSms, 2) << "neither our own message nor a delivery report is one received";
    EXPECT_EQ(status.voiceMail, 0);
}

TEST_F(ModemStatusTest, NoServiceAndNoBusGiveEmptyTextsAndZero) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon could not start a bus";
    // The first address is a live bus where nobody offers the service, the second a socket path
    // where no bus listens. Both must give the same empty status.
    for (const std::string& address : {bus.Address(), std::string("unix:path=") + hs_test::ProcessTempDir() + "/no-bus"}) {
        SCOPED_TRACE(address);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        const hs::ModemStatus status = hs::ReadModemStatus(1000);
        EXPECT_FALSE(status.present);
        EXPECT_EQ(status.carrier, "");
        EXPECT_EQ(status.registration, "");
        EXPECT_EQ(status.receivedSms, 0);
    }
}

// Works on recorded replies, so it needs no bus, no python and no fixture. The message paths come
// back through the second argument, apart from the status.
TEST(ModemRepliesTest, TheModemOfAReplyAndAReceivedMessage) {
    const std::string corpus = std::string(HS_SOURCE_DIR) + "/fuzz/corpus/modem/";
    std::vector<std::string> messages;
    const hs::ModemStatus status = hs::ModemStatusFromObjects(hs_test::ReadFile(corpus + "managed_objects.bin"), &messages);
    EXPECT_TRUE(status.present);
    EXPECT_EQ(status.carrier, "Example Mobile");
    EXPECT_EQ(status.registration, "roaming");
    EXPECT_EQ(messages, (std::vector<std::string>{"/org/freedesktop/ModemManager1/SMS/0"}));
    EXPECT_TRUE(hs::IsReceivedMessage(hs_test::ReadFile(corpus + "message.bin")));
}

TEST(ModemRepliesTest, RepliesOfAnotherShapeGiveNothing) {
    std::vector<std::string> messages;
    // Nothing at all, three bytes, and 64 bytes of 0xff, which would read as huge lengths: none
    // may yield a modem or a message.
    for (const std::string& bytes : {std::string(), std::string("\x01\x02\x03", 3), std::string(64, '\xff')}) {
        // Emptied each round, so that the check below speaks for this input alone.
        messages.clear();
        const hs::ModemStatus status = hs::ModemStatusFromObjects(bytes, &messages);
        EXPECT_FALSE(status.present);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(hs::IsReceivedMessage(bytes));
    }
}

}  // namespace
