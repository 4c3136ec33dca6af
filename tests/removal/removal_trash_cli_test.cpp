// Another freedesktop Trash implementation reads what the program moved to the Trash: trash-cli's
// trash-list names each item at its original path, and trash-restore puts it back there, from the
// home Trash and from a volume's can of either kind.
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

std::string find_tool(const char* name) {
  gchar* found = g_find_program_in_path(name);
  std::string out = found ? found : "";
  g_free(found);
  return out;
}

// Runs a tool with `input` on its standard input, the fixture's home as HOME and no XDG folders set;
// its standard output and error together, or why it could not run.
std::string run_tool(std::vector<std::string> argv, const std::string& home, const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "no pipe";
  std::vector<std::string> vars = {"HOME=" + home, std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : ""),
                                   "LANG=C.UTF-8"};
  std::vector<char*> args, env;
  for (auto& a : argv) args.push_back(a.data());
  for (auto& v : vars) env.push_back(v.data());
  args.push_back(nullptr);
  env.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[1]);
    close(out[0]);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const bool written = write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!written) text += " (its input was not written)";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  return text;
}

// The original paths trash-list names, one per line after its date and time, of the items that came
// from `home` (the Trash cans of the machine's other volumes may hold other tests' items).
std::vector<std::string> listed(const std::string& output, const std::string& home) {
  std::vector<std::string> out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 20 && line[4] == '-' && line[19] == ' ' && line.compare(20, home.size() + 1, home + "/") == 0)
      out.push_back(line.substr(20));
  std::sort(out.begin(), out.end());
  return out;
}

class RemovalTrashCli : public RemovalTest {
 protected:
  void SetUp() override {
    list_ = find_tool("trash-list");
    restore_ = find_tool("trash-restore");
    if (list_.empty() || restore_.empty())
      GTEST_SKIP() << "trash-cli is not installed here (scripts/lib.sh installs it with the test packages), so "
                      "nothing shows that another Trash implementation reads what this one writes";
  }
  std::string trash_list() { return run_tool({list_}, H(""), ""); }
  std::string trash_restore(const std::string& path) { return run_tool({restore_, path}, H(""), "0\n"); }

  std::string list_, restore_;
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST_F(RemovalTrashCli, TheHomeTrashIsListedAndRestoredByTrashCli) {
  const std::string name = "my notes é 100%.txt";
  write(name, "notes");
  write("Library/Caches/app/blob", "cached");
  ASSERT_TRUE(outcome("trash_files", H(name)).ok);
  ASSERT_TRUE(outcome("trash_paths", H("Library/Caches/app")).ok);
  const std::string output = trash_list();
  EXPECT_EQ(listed(output, H("")), (std::vector<std::string>{H("Library/Caches/app"), H(name)})) << output;

  for (const std::string& rel : {name, std::string("Library/Caches/app")}) {
    SCOPED_TRACE(rel);
    const std::string restored = trash_restore(H(rel));
    EXPECT_TRUE(exists(H(rel))) << restored;
  }
  EXPECT_EQ(file_text(H(name)), "notes");
  EXPECT_EQ(file_text(H("Library/Caches/app/blob")), "cached");
  EXPECT_TRUE(names_in(H(".local/share/Trash/files")).empty());
  EXPECT_TRUE(names_in(H(".local/share/Trash/info")).empty());
}

TEST_F(RemovalTrashCli, AVolumesCansAreListedAndRestoredByTrashCli) {
  const std::string uid = std::to_string(getuid());
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "the user's can in a sticky .Trash" : "the volume's .Trash-uid");
    std::string why;
    auto got = on_volume(
        [&]() -> std::string {
          if (shared && chmod(mkdir("vol/.Trash").c_str(), 01777) != 0) return "cannot make the shared .Trash";
          write("vol/cache/item", "on the volume");
          std::string out = answers("trash_paths", {H("vol/cache/item")});
          const std::string can = H(shared ? "vol/.Trash/" + uid : "vol/.Trash-" + uid);
          out += names_in(can + "/files") == std::vector<std::string>{"item"} ? " / in the can" : " / not in the can";
          const std::string output = trash_list();
          const bool listed_alone = listed(output, H("")) == std::vector<std::string>{H("vol/cache/item")};
          out += listed_alone ? " / listed" : " / listed: " + output;
          trash_restore(H("vol/cache/item"));
          out += file_text(H("vol/cache/item")) == "on the volume" ? " / restored" : " / not restored";
          const bool empty = names_in(can + "/files").empty() && names_in(can + "/info").empty();
          out += empty ? " / can empty" : " / can not empty";
          return out;
        },
        why);
    if (!got) GTEST_SKIP() << why;
    EXPECT_EQ(*got, "ok / in the can / listed / restored / can empty");
  }
}
