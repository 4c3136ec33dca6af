#pragma once
// A stand-in for an external command-line tool (docker, xcrun) in a folder of its own, to be the
// only folder on PATH: it logs every call's arguments and replays the reply recorded for them, so
// no real engine or simulator is ever touched.
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.h"

namespace orvane::test {

struct FakeReply {
  FakeReply(std::string out = "", std::string err = "", int exit_code = 0, int signal = 0)
      : out(std::move(out)), err(std::move(err)), exit_code(exit_code), signal(signal) {}

  std::string out;
  std::string err;
  int exit_code = 0;
  int signal = 0;              // when set, the tool kills itself with it after printing
  bool remove_tool = false;    // the tool deletes itself, so that the next start fails
  // Shell lines run after printing and before the exit, with absolute paths only (the tool's folder
  // is the whole PATH). "$PIDS" names the file whose lines pids() returns.
  std::string script;

  // A call that never ends by itself.
  static FakeReply never_ending();
  // A call that writes to standard output without end.
  static FakeReply writing_endlessly();
  // Prints `out` and `err` and exits with `exit_code`, leaving a program of its own running in the
  // background that holds both streams open.
  static FakeReply leaving_a_grandchild(std::string out, std::string err = "", int exit_code = 0);
  // The same with the program in a session (and so a process group) of its own, as a daemon starts.
  static FakeReply leaving_a_session_of_its_own(std::string out, std::string err = "", int exit_code = 0);
};

class FakeTool {
 public:
  explicit FakeTool(std::string name);

  // The reply to a call with exactly these arguments. Any other call prints to stderr and exits 99.
  void on(const std::vector<std::string>& args, FakeReply reply);

  // The folder that holds only the tool: the value for PATH.
  std::string bin() const { return dir_ / "bin"; }
  // An empty folder, for a PATH on which the tool is missing.
  std::string empty_bin() const { return dir_ / "empty"; }

  // Every call so far, each as its arguments in brackets: "[system][df][--format][{{json .}}]".
  std::vector<std::string> calls() const;
  static std::string call(const std::vector<std::string>& args);
  // The process ID of every call of the tool, and those its replies' scripts wrote to "$PIDS".
  std::vector<int> pids() const;

 private:
  void write_script() const;

  ScratchDir dir_;
  std::string name_;
  std::vector<std::pair<std::string, FakeReply>> replies_;
};

}  // namespace orvane::test
