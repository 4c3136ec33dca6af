/*
 * Builds a shell script named after the tool in the scratch folder's bin directory, and rewrites
 * it after every on() so the script on disk matches replies_. Each run of the script appends its
 * bracketed argument line to calls.log and its process ID to pids.log. It then matches that line
 * against the recorded lines: a match prints the stored stderr and stdout files, runs any extra
 * script or signal and exits with the reply's code. Any other line exits 99. calls() and pids()
 * read the two logs back.
 */
#include "docker_fake_tool.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace orvane::test {

namespace {

// Wraps text in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and paths and argument lines reach the script
// literally.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

FakeTool::FakeTool(std::string name) : name_(std::move(name)) {
  dir_.mkdir("bin");
  dir_.mkdir("empty");
  dir_.write_text("calls.log", "");
  // Written at once, so the tool exists on PATH and answers every call with 99 before any reply is
  // recorded.
  write_script();
}

std::string FakeTool::call(const std::vector<std::string>& args) {
  std::string line;
  // Must build the same line as the script's own loop: each argument bracketed, then concatenated,
  // so {"--version"} gives "[--version]".
  for (const std::string& a : args) line += "[" + a + "]";
  return line;
}

void FakeTool::on(const std::vector<std::string>& args, FakeReply reply) {
  replies_.emplace_back(call(args), std::move(reply));
  std::size_t i = replies_.size() - 1;
  // The texts go to files rather than into the script, so any bytes and megabytes of output need
  // no quoting; index i ties them to branch i of the case.
  dir_.write_text("reply" + std::to_string(i) + ".out", replies_[i].second.out);
  dir_.write_text("reply" + std::to_string(i) + ".err", replies_[i].second.err);
  write_script();
}

void FakeTool::write_script() const {
  // Only absolute paths and shell builtins: the tool's folder is the whole PATH.
  std::ostringstream s;
  s << "#!/bin/sh\n"
    << "line=''\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
    << "printf '%s\\n' \"$line\" >> " << quoted(dir_ / "calls.log") << "\n"
    << "PIDS=" << quoted(dir_ / "pids.log") << "\necho $$ >> \"$PIDS\"\n"
    << "case \"$line\" in\n";
  for (std::size_t i = 0; i < replies_.size(); ++i) {
    const FakeReply& r = replies_[i].second;
    std::string base = dir_ / ("reply" + std::to_string(i));
    // Quoted patterns match brackets and braces literally rather than as globs. The first matching
    // branch wins, so of two replies for the same arguments the earlier one is used.
    s << "  " << quoted(replies_[i].first) << ")\n";
    // Deleted before printing: this call still completes, but the next start of the tool fails
    // with no such file.
    if (r.remove_tool) s << "    /bin/rm -f " << quoted(bin() + "/" + name_) << "\n";
    s << "    /bin/cat " << quoted(base + ".err") << " >&2\n"
      << "    /bin/cat " << quoted(base + ".out") << "\n";
    if (!r.script.empty()) s << "    " << r.script << "\n";
    // After printing, the shell kills itself, so the reader sees both streams and a death by
    // signal; the exit line is not reached.
    if (r.signal) s << "    kill -" << r.signal << " $$\n";
    s << "    exit " << r.exit_code << ";;\n";
  }
  // A line that matches no branch falls through the case to here.
  s << "esac\nprintf 'unexpected call: %s\\n' \"$line\" >&2\nexit 99\n";
  std::string path = dir_.write_text("bin/" + name_, s.str());
  chmod(path.c_str(), 0755);
}

FakeReply FakeReply::never_ending() {
  FakeReply r;
  r.script = "/bin/sleep 100000";
  return r;
}

FakeReply FakeReply::writing_endlessly() {
  FakeReply r;
  r.script = "/bin/cat /dev/zero";
  return r;
}

FakeReply FakeReply::leaving_a_grandchild(std::string out, std::string err, int exit_code) {
  FakeReply r(std::move(out), std::move(err), exit_code);
  r.script = "/bin/sleep 100000 & echo $! >> \"$PIDS\"";
  return r;
}

FakeReply FakeReply::leaving_a_session_of_its_own(std::string out, std::string err, int exit_code) {
  FakeReply r(std::move(out), std::move(err), exit_code);
  r.script = "/usr/bin/setsid /bin/sleep 100000 & echo $! >> \"$PIDS\"";
  return r;
}

std::vector<int> FakeTool::pids() const {
  std::ifstream in(dir_ / "pids.log");
  std::vector<int> out;
  for (int pid; in >> pid;) out.push_back(pid);
  return out;
}

std::vector<std::string> FakeTool::calls() const {
  std::ifstream in(dir_ / "calls.log");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace orvane::test
