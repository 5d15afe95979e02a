/*
 * Runs a private D-Bus daemon, and on request python-dbusmock's UPower on it, as child processes
 * for as long as a PrivateSystemBus lives. The constructor starts the bus, points
 * DBUS_SYSTEM_BUS_ADDRESS at it and only then starts the mock, since children find the bus through
 * the inherited environment. The setters change the mock by running gdbus and report its exit
 * code; the destructor ends both processes and restores the variable.
 */
#include "tests/power/mock_upower.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace power_test {
namespace {

// Starts a program with its output in `log`; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& log) {
    // argv borrows the strings' buffers, so arguments must outlive the posix_spawn call.
    // posix_spawn does not search PATH, hence the absolute program paths used below.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in order: standard error can follow standard output into the log only after
    // the log has been opened.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Waits for the program's end and says whether it exited with 0.
bool Succeeded(pid_t pid) {
    int status = 0;
    // The test for pid > 0 also keeps Spawn's -1 away from waitpid, where it would mean any child.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void End(pid_t pid) {
    // Skips processes that never started; kill with -1 would signal every process it may reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kMock = "org.freedesktop.DBus.Mock.";

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

PrivateSystemBus::PrivateSystemBus(bool withUPower) : m_dir(hs_test::MakeTempDir("system-bus")) {
    const char* saved = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    m_hadAddress = saved != nullptr;
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (saved) m_savedAddress = saved;
    const std::string socket = m_dir + "/bus";
    m_bus = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
                  m_dir + "/bus.log");
    struct stat st {};
    // The socket file's appearance is taken as the sign that the daemon is up.
    if (m_bus < 0 || !hs_test::Eventually(20000, [&] { return ::stat(socket.c_str(), &st) == 0; })) {
        m_trouble = "dbus-daemon did not start: " + hs_test::ReadFile(m_dir + "/bus.log");
        return;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    if (!withUPower) return;
    m_mock = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "upower"}, m_dir + "/mock.log");
    // Blocks until the UPower name has an owner on the bus, so later calls find the mock.
    if (m_mock < 0 ||
        !Succeeded(Spawn({"/usr/bin/gdbus", "wait", "--system", "--timeout", "20", kUPower}, m_dir + "/wait.log")))
        m_trouble = "UPower's mock did not start: " + hs_test::ReadFile(m_dir + "/mock.log");
}

PrivateSystemBus::~PrivateSystemBus() {
    End(m_mock);
    End(m_bus);
    if (m_hadAddress) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedAddress.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

bool PrivateSystemBus::Call(const std::vector<std::string>& arguments) {
    std::vector<std::string> call = {"/usr/bin/gdbus", "call", "--system", "--dest", kUPower};
    call.insert(call.end(), arguments.begin(), arguments.end());
    return Succeeded(Spawn(call, m_dir + "/calls.log"));
}

bool PrivateSystemBus::SetDisplayDevice(const DisplayDevice& d) {
    return Call({"--object-path", "/org/freedesktop/UPower", "--method", std::string(kMock) + "SetupDisplayDevice",
                 std::to_string(d.kind), std::to_string(d.state), Number(d.percent), Number(d.percent), "100.0", "10.0",
                 std::to_string(d.secondsToEmpty), std::to_string(d.secondsToFull), d.present ? "true" : "false", "''",
                 "1"});
}

bool PrivateSystemBus::SetPercentage(double percent) {
    return Call({"--object-path", "/org/freedesktop/UPower/devices/DisplayDevice", "--method",
                 "org.freedesktop.DBus.Properties.Set", "org.freedesktop.UPower.Device", "Percentage",
                 "<" + Number(percent) + ">"});
}

}  // namespace power_test
