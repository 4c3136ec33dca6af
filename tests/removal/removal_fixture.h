#pragma once
// A fixture home for the removal commands: a scratch folder resolved before use (the guard compares
// canonical paths against an unresolved home), HOME pointing at it, and one Trash per test process.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "removal/removal_actions.h"
#include "removal/removal_guard.h"
#include "support/child.h"
#include "support/fixture.h"
#include "support/harness.h"

namespace orvane::test {

// GIO reads the user's data folder once per process, so every test of a process shares one Trash,
// set up before the first move (see removal_fixture.cpp).
const std::string& trash_data_home();
inline std::string trash_files_dir() { return trash_data_home() + "/Trash/files"; }

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> names_in(const std::string& folder);

// What a file holds; nothing when it cannot be read.
std::string file_text(const std::string& path);

inline std::string resolved(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  std::string out = r ? r : path;
  std::free(r);
  return out;
}

// What trash_paths and delete_paths answer for `path` against `home`, asked of the guard as they ask
// it: nothing when the path may be removed, else the refusal text.
inline std::optional<std::string> refusal_of(std::string_view path, std::string_view home) {
  auto item = HomeGuard(home).approve_deletable(path);
  if (item) return std::nullopt;
  return item.error();
}

// Replaces the Trash for the lifetime of the object; what it was asked to move is kept in order.
class FakeTrash {
 public:
  explicit FakeTrash(std::function<std::optional<std::string>(const std::string&)> answer = nullptr) {
    set_trash_function([this, answer](const std::string& path) -> std::optional<std::string> {
      moved.push_back(path);
      return answer ? answer(path) : std::nullopt;
    });
  }
  ~FakeTrash() { set_trash_function(nullptr); }
  std::vector<std::string> moved;
};

// Root may remove anything but an immutable item, so that is how a folder that cannot be emptied is
// made. Cleared again at the end so that the scratch folder can go.
class Immutable {
 public:
  explicit Immutable(const std::string& path);
  ~Immutable();
  bool ok() const { return ok_; }
  // Why it could not be marked, as the system said: only root may set the mark, and not every file
  // system has it.
  std::string error() const { return std::strerror(error_); }

 private:
  bool set(bool on);
  std::string path_;
  bool ok_ = false;
  int error_ = 0;
};

struct Outcome {
  bool ok;
  json error;  // null or the text
};

class RemovalTest : public ::testing::Test {
 protected:
  RemovalTest()
      : base_(resolved(scratch_.path())),
        home_(base_ + "/home"),
        home_env_("HOME", home_),
        data_env_("XDG_DATA_HOME", trash_data_home()) {
    scratch_.mkdir("home");
  }

  // An absolute path inside the fixture home ("" is the home itself).
  std::string H(std::string_view rel) const { return rel.empty() ? home_ : home_ + "/" + std::string(rel); }
  std::string mkdir(std::string_view rel) const { return scratch_.mkdir("home/" + std::string(rel)); }
  std::string write(std::string_view rel, std::string_view text = "data") const {
    return scratch_.write_text("home/" + std::string(rel), text);
  }
  std::string symlink(std::string_view target, std::string_view rel) const {
    return scratch_.symlink(target, "home/" + std::string(rel));
  }
  // Mounts a small tmpfs at the folder `rel` of the home, made first: for bodies run in a private
  // mount namespace (see in_child). Empty, or why it cannot be mounted here, as a reason to skip.
  std::string mount_tmpfs(std::string_view rel) const;
  // Runs `body` in a child with a private mount namespace and a volume (a tmpfs) mounted at ~/vol,
  // and gives back its text; nullopt, with `why` saying so, where that cannot be done here.
  std::optional<std::string> on_volume(const std::function<std::string()>& body, std::string& why) const;
  // A place beside the home folder, outside it.
  std::string outside(std::string_view rel) const { return base_ + "/" + std::string(rel); }
  const ScratchDir& scratch() const { return scratch_; }

  CommandResult call(std::string_view command, const std::vector<std::string>& paths) {
    json args = json::object();
    args["paths"] = paths;
    return harness_.call(command, to_json_text(args));
  }

  // Calls the command and checks that it answered one record per path, each naming its path as sent.
  std::vector<Outcome> outcomes(std::string_view command, const std::vector<std::string>& paths) {
    auto r = call(command, paths);
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<Outcome> out;
    if (!r.ok || !r.value.is_array() || r.value.size() != paths.size()) {
      ADD_FAILURE() << command << " answered " << to_json_text(r.value);
      return std::vector<Outcome>(paths.size(), Outcome{false, "no answer"});
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(r.value[i]["path"], paths[i]);
      out.push_back({r.value[i]["ok"].get<bool>(), r.value[i]["error"]});
    }
    return out;
  }

  Outcome outcome(std::string_view command, const std::string& path) { return outcomes(command, {path})[0]; }

  // The command's answers as one text, for bodies run in a child: "ok" or the error per path, joined
  // by " | ".
  std::string answers(std::string_view command, const std::vector<std::string>& paths) {
    auto r = call(command, paths);
    if (!r.ok) return "command failed: " + r.error;
    std::string out;
    for (const auto& rec : r.value) {
      if (!out.empty()) out += " | ";
      out += rec["ok"].get<bool>() ? std::string("ok") : rec["error"].get<std::string>();
    }
    return out;
  }

  // A fresh cleanup scan of the fixture home, as the page asks for it.
  json scan_home() {
    json args = json::object();
    args["scanId"] = "cleanup-1";
    args["root"] = home_;
    args["force"] = true;
    auto r = harness_.call("scan_cleanup", to_json_text(args));
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }

  Harness harness_;

 private:
  ScratchDir scratch_;
  std::string base_;
  std::string home_;
  ScopedEnv home_env_;
  ScopedEnv data_env_;
};

}  // namespace orvane::test
