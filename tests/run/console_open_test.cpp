/*
 * Checks which terminal console_command_open starts and with what arguments. open_with builds a
 * temporary folder of symlinks to the fake-terminal fixture under chosen terminal names, makes
 * that folder the whole PATH, optionally sets TERMINAL, and reads back the NUL-separated record
 * that the fake terminal writes to TERMINAL_LOG. Each case compares the name that ran, the option
 * that introduces the command, and the command with its arguments, followed by the extra variable
 * as NAME=value.
 */
#include "run/console_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "process_test_support.h"
#include "util/env.h"

namespace tally {
namespace {

using testing_support::TempDir;

// Opens a console with terminals (fake ones, under the given names) in a folder that is the
// whole PATH, and answers the error or what the terminal that ran was given.
struct Opened {
  // Holds a value only when console_command_open reports a failure.
  std::optional<std::string> error;
  std::vector<std::string> recorded;  // name, arguments, ACCOUNT_DIR=...
};

Opened open_with(const std::vector<std::string>& terminals, std::optional<std::string> chosen) {
  // The temporary folder lasts until open_with returns, so the log is read before the folder is
  // removed.
  TempDir t;
  const std::string dir = t.file("terms");
  std::filesystem::create_directories(dir);
  for (const auto& name : terminals) {
    std::filesystem::create_symlink(testing_support::fixture("fake-terminal"), dir + "/" + name);
  }
  // A file written without an execute bit, for the case where TERMINAL names something that cannot
  // run.
  std::ofstream(dir + "/not-executable") << "#!/bin/sh\n";
  const std::string log = t.file("log");
  auto view = std::make_shared<MapEnv>(
      std::map<std::string, std::string>{{"PATH", dir}, {"TERMINAL_LOG", log}});
  // "/myterm" becomes the folder path plus "/myterm"; a name without a leading slash is passed on
  // as is and looked up on PATH.
  if (chosen) view->set("TERMINAL", chosen->front() == '/' ? dir + *chosen : *chosen);
  ScopedEnv scoped(view);

  Opened out;
  out.error = console_command_open("/opt/tools/claude", {"auth", "login", "--dir", "/a b"},
                                   std::make_pair("ACCOUNT_DIR", "/accounts/3"));
  // The log is waited for rather than read at once, and only when the call reported no error.
  if (!out.error) {
    auto text = testing_support::file_wait(log);
    if (text) out.recorded = testing_support::split(*text, '\0');
  }
  return out;
}

TEST(ConsoleCommandOpen, StartsTheFirstTerminalWithTheCommandAsArguments) {
  struct Case {
    const char* what;
    std::vector<std::string> terminals;
    std::optional<std::string> chosen;  // TERMINAL; a leading "/" means "inside the folder"
    std::string ran;
    std::string option;
  };
  // A TERMINAL that exists wins over every fallback; one that is missing falls through to the next
  // choice; without TERMINAL, the first-choice fallback wins even when the folder holds others.
  // The option before the command is "-e" for most terminals, and "-x" or "--" for the ones that
  // expect it.
  const Case cases[] = {
      {"TERMINAL as a path", {"myterm", "xterm"}, "/myterm", "myterm", "-e"},
      {"TERMINAL as a name", {"xfce4-terminal", "xterm"}, "xfce4-terminal", "xfce4-terminal", "-x"},
      {"TERMINAL missing: next choice", {"konsole"}, "/gone", "konsole", "-e"},
      {"x-terminal-emulator first",
       {"xterm", "x-terminal-emulator"},
       std::nullopt,
       "x-terminal-emulator",
       "-e"},
      {"gnome-terminal", {"gnome-terminal", "xterm"}, std::nullopt, "gnome-terminal", "--"},
  };
  for (const auto& c : cases) {
    Opened o = open_with(c.terminals, c.chosen);
    // *o.error is only streamed when the assertion fails, which is exactly when it holds a value.
    ASSERT_FALSE(o.error.has_value()) << c.what << ": " << *o.error;
    EXPECT_EQ(o.recorded,
              (std::vector<std::string>{c.ran, c.option, "/opt/tools/claude", "auth", "login",
                                        "--dir", "/a b", "ACCOUNT_DIR=/accounts/3"}))
        << c.what;
  }
}

TEST(ConsoleCommandOpen, ReportsWhyNoTerminalStarted) {
  // An empty folder gives "no terminal found"; a TERMINAL that exists but cannot run gives the
  // system's error text instead of trying other terminals.
  EXPECT_EQ(open_with({}, std::nullopt).error, "no terminal found");
  EXPECT_EQ(open_with({}, "/not-executable").error, "Permission denied");
}

}  // namespace
}  // namespace tally
