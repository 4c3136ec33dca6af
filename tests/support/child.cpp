#include "support/child.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace orvane::test {

namespace {

std::size_t threads_of_this_process() {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != decltype(it)(); it.increment(ec))
    ++n;
  return n;
}

// A command's task thread ends a moment after its answer. Forked while one still stands, the child
// is a copy of a process with threads, where the thread sanitizer refuses to start any more (and a
// removal in the child starts one). Threads that stay for good (a worker pool) are waited for no
// longer than the bound, and the fork goes ahead as before.
void wait_for_one_thread() {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (threads_of_this_process() > 1 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

bool drop_privileges(uid_t uid) {
  return setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0;
}

std::optional<std::string> in_child(const std::function<std::string()>& body, bool private_mounts, std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) return std::string("no pipe");
  wait_for_one_thread();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string text;
    if (private_mounts && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      text = std::string("\x01" "cannot make a private mount namespace: ") + std::strerror(errno);
    else
      text = body();
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (pid < 0 || !WIFEXITED(status)) return "the child did not finish: " + text;
  if (!text.empty() && text[0] == '\x01') {
    why = text.substr(1);
    return std::nullopt;
  }
  return text;
}

}  // namespace orvane::test
