// Starting programs by exact path with an argument vector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tempfolder.h"

using namespace yvplatform;

namespace {

// Exit codes tell what the program saw: its arguments as given (no shell splits them), its
// folder, and an input that is empty; a program that cannot be started, or not in the
// folder asked for, is not started at all.
TEST(Process, RunsTheProgramAsAskedOrNotAtAll) {
  yvtest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    bool started;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"exit code", "/bin/sh", {"-c", "exit 7"}, "", true, 7},
      {"one argument with spaces and quotes", "/bin/sh", {"-c", "[ \"$0\" = \"a b'c\" ]", "a b'c"}, "", true, 0},
      {"working folder", "/bin/sh", {"-c", "[ \"$(pwd -P)\" = \"$0\" ]", folder.path()}, folder.path(), true, 0},
      {"input is empty", "/bin/sh", {"-c", "[ -z \"$(cat)\" ]"}, "", true, 0},
      {"ended by a signal", "/bin/sh", {"-c", "kill -9 $$"}, "", true, 128 + 9},
      {"no such program", folder.file("missing"), {}, "", false, 0},
      {"no such working folder", "/bin/sh", {"-c", "exit 0"}, folder.file("missing"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD exitCode = 12345;
    EXPECT_EQ(runProgram(c.path, c.arguments, c.workingDirectory, &exitCode), c.started);
    if (c.started) {
      EXPECT_EQ(exitCode, c.exitCode);
    }
  }
}

}  // namespace
