// The secret commands, run through the headless host in controlled session environments: with
// no session bus, with a private bus that has no secret service, and with a real keyring daemon
// on a private bus (when gnome-keyring is installed). A child process is used because the
// session bus connection is made once per process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "headless_process.hpp"

using kir::json;
namespace fs = std::filesystem;

extern char** environ;

namespace {

using kir_test::HeadlessProcess;

// Reports failure by an exception because the ASSERT_ macros of gtest work only in functions that
// return void.
fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "kir-secret-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return fs::path(made);
}

// Answers the first executable match in PATH order, or an empty string. For "/usr/bin:/bin" the
// loop takes characters 0 to 7, then 9 to 12, and ends when start reaches 14, past the size of 13.
std::string find_in_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string all = path;
  size_t start = 0;
  // With "<=" an empty last entry is looked at too; joined with the program it gives a bare name,
  // which access() resolves in the current folder, the traditional meaning of an empty PATH entry.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    fs::path candidate = fs::path(all.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// A session bus configuration that activates no services, so that no secret service can start.
void write_bare_bus_config(const fs::path& file) {
  std::ofstream out(file);
  // There is no servicedir element, so the bus knows no service it could start. The policy allows
  // all traffic, so a request fails because nobody owns the name, not because the bus denies it.
  out << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// The environment of a child: a private home and runtime folder, the caller's PATH, nothing that
// could lead to the user's own session or keyring.
std::vector<std::string> private_environment(const fs::path& home) {
  fs::create_directories(home / "data");
  // The XDG rules want the runtime folder open to its owner only, hence the mode 0700 set next.
  fs::create_directories(home / "runtime");
  ::chmod((home / "runtime").c_str(), 0700);
  // The list is built from nothing instead of copied from the caller, so a variable such as
  // DBUS_SESSION_BUS_ADDRESS cannot slip through; a test that wants one adds it itself.
  std::vector<std::string> env = {
      "HOME=" + home.string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
  };
  // PATH lets dbus-run-session find the bus daemon, and LD_LIBRARY_PATH lets the programs load the
  // same libraries as the test. An unset variable is left out, not passed on empty.
  for (const char* name : {"PATH", "LD_LIBRARY_PATH"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::vector<std::string> headless_args(const fs::path& home) {
  return {KIR_HEADLESS_PATH, "--data-dir", (home / "app").string(), "--cache-dir",
          (home / "app-cache").string()};
}

// The common start of the errors; the reason follows it and depends on the environment, so the
// tests check the start and that something comes after.
const std::string kUnavailable = "almacén de secretos no disponible: ";

}  // namespace

// The same three calls run in each environment and must fail with a text for the user, without
// hanging the host or repeating the secret.
TEST(SecretCommands, FailClearlyWithoutASecretService) {
  fs::path root = make_temp_dir();
  std::string dbus_run_session = find_in_path("dbus-run-session");

  struct Setting {
    std::string label;
    std::vector<std::string> argv;
    std::vector<std::string> env;
  };
  std::vector<Setting> settings;
  {
    fs::path home = root / "no-bus";
    std::vector<std::string> env = private_environment(home);
    // An explicit address keeps the client library from looking for a bus on its own, in the
    // runtime folder or by launching one.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    settings.push_back({"no session bus", headless_args(home), env});
  }
  if (!dbus_run_session.empty()) {
    fs::path home = root / "bare-bus";
    std::vector<std::string> env = private_environment(home);
    write_bare_bus_config(home / "bus.conf");
    // The "--" ends the options of dbus-run-session, so that --data-dir and the rest reach the
    // headless host.
    std::vector<std::string> argv = {dbus_run_session,
                                     "--config-file=" + (home / "bus.conf").string(), "--"};
    for (const std::string& a : headless_args(home)) argv.push_back(a);
    settings.push_back({"a session bus without a secret service", argv, env});
  } else {
    std::cerr << "[test] dbus-run-session is missing (Debian package dbus-bin): only the case "
                 "without a session bus runs\n";
  }

  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.label);
    HeadlessProcess host(setting.argv, setting.env);
    struct Call {
      const char* cmd;
      json args;
    };
    const Call calls[] = {
        {"secret_get", {{"key", "appToken"}}},
        {"secret_set", {{"key", "appToken"}, {"value", "s3cr3t-token"}}},
        {"secret_delete", {{"key", "appToken"}}},
    };
    for (const Call& call : calls) {
      json answer = host.invoke(call.cmd, call.args);
      // An ASSERT, because the next line reads "err" as a string and would throw if the answer
      // were a success.
      ASSERT_TRUE(answer.contains("err")) << call.cmd << ": " << answer.dump();
      std::string text = answer["err"].get<std::string>();
      // rfind with position 0 tests for a prefix: it can match only at the very start.
      EXPECT_EQ(text.rfind(kUnavailable, 0), 0u) << call.cmd << ": " << text;
      EXPECT_GT(text.size(), kUnavailable.size()) << "the reason is missing: " << text;
      // The secret never appears in what the page is told.
      EXPECT_EQ(text.find("s3cr3t-token"), std::string::npos) << text;
    }
  }
  fs::remove_all(root);
}

// The bus is disabled here, yet the expected texts are about the arguments: they have to be
// checked before the secret service is contacted, or the answer would be the unavailable one.
TEST(SecretCommands, RejectMissingArgumentsAndEmptyKeys) {
  fs::path root = make_temp_dir();
  std::vector<std::string> env = private_environment(root);
  env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  {
    HeadlessProcess host(headless_args(root), env);
    struct Case {
      const char* cmd;
      json args;
      std::string expected;
    };
    const Case cases[] = {
        {"secret_set",
         {{"key", "appToken"}},
         "invalid args `value` for command `secret_set`: command secret_set missing required key "
         "value"},
        {"secret_get",
         {{"key", 7}},
         "invalid args `key` for command `secret_get`: invalid type: integer `7`, expected a "
         "string"},
        {"secret_get", {{"key", ""}}, "la clave del secreto está vacía"},
        {"secret_delete", {{"key", ""}}, "la clave del secreto está vacía"},
    };
    for (const Case& c : cases) {
      json answer = host.invoke(c.cmd, c.args);
      // The whole answer is compared, so anything beside "err" would fail the case as well.
      EXPECT_EQ(answer, json({{"err", c.expected}})) << c.cmd << " " << c.args.dump();
    }
  }  // the host ends before its folders are removed
  fs::remove_all(root);
}

// One key goes through its whole life in a real keyring. The steps share that keyring and depend
// on their order.
TEST(SecretCommands, KeepSecretsInARealKeyring) {
  std::string daemon = find_in_path("gnome-keyring-daemon");
  std::string dbus_run_session = find_in_path("dbus-run-session");
  if (daemon.empty() || dbus_run_session.empty()) {
    GTEST_SKIP() << "needs gnome-keyring-daemon (Debian package gnome-keyring) and "
                    "dbus-run-session (dbus-bin) to run a private keyring";
  }
  fs::path home = make_temp_dir();
  std::vector<std::string> env = private_environment(home);
  // A private bus; on it a keyring daemon whose login keyring is created and unlocked with a
  // throwaway password, then the host.
  std::string script =
      "printf '%s' kir-test-password | \"$1\" --unlock --components=secrets >/dev/null 2>&1 || "
      "exit 90; shift; exec \"$@\"";
  // With "sh -c" the word after the script becomes $0 and the daemon $1; after the shift, "$@" is
  // the host's command line. Because of exec the host takes the shell's place, so it talks to the
  // test directly. Exit code 90 marks a keyring daemon that did not start.
  std::vector<std::string> argv = {dbus_run_session, "--", "/bin/sh", "-c", script, "sh", daemon};
  for (const std::string& a : headless_args(home)) argv.push_back(a);
  {
    HeadlessProcess host(argv, env);

    // The accented letters check that UTF-8 survives the trip, and the process id makes the value
    // differ between runs.
    const std::string token = "tok-ñandú-" + std::to_string(::getpid());
    struct Step {
      const char* label;
      const char* cmd;
      json args;
      json expected;
    };
    // A missing key is a success with null, not an error, both before the first store and after
    // the delete; deleting what is gone also succeeds.
    const Step steps[] = {
        {"nothing stored yet", "secret_get", {{"key", "appToken"}}, {{"ok", nullptr}}},
        {"store", "secret_set", {{"key", "appToken"}, {"value", token}}, {{"ok", nullptr}}},
        {"read back", "secret_get", {{"key", "appToken"}}, {{"ok", token}}},
        {"another key is apart", "secret_get", {{"key", "otherKey"}}, {{"ok", nullptr}}},
        {"replace", "secret_set", {{"key", "appToken"}, {"value", "second"}}, {{"ok", nullptr}}},
        {"the replacement is read", "secret_get", {{"key", "appToken"}}, {{"ok", "second"}}},
        {"delete", "secret_delete", {{"key", "appToken"}}, {{"ok", nullptr}}},
        {"gone", "secret_get", {{"key", "appToken"}}, {{"ok", nullptr}}},
        {"deleting again succeeds", "secret_delete", {{"key", "appToken"}}, {{"ok", nullptr}}},
    };
    for (const Step& step : steps) {
      EXPECT_EQ(host.invoke(step.cmd, step.args), step.expected) << step.label;
    }
  }  // the host ends before its folders are removed
  fs::remove_all(home);
}
