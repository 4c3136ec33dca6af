#include "removal_fixture.h"

#include <glib.h>

#include <filesystem>

#include "support/fixture.h"

namespace orvane::test {

namespace {

class TrashEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    if (!path().empty()) std::filesystem::remove_all(path(), ec);
  }
  static std::string& path() {
    static std::string p;
    return p;
  }
};

// Registered at load time so that the shared Trash is removed once all tests have run.
[[maybe_unused]] ::testing::Environment* const trash_environment =
    ::testing::AddGlobalTestEnvironment(new TrashEnvironment);

}  // namespace

const std::string& trash_data_home() {
  std::string& p = TrashEnvironment::path();
  if (p.empty()) {
    // Beside the fixture homes, so that moves stay on one file system and use this Trash.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-trash-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    p = resolved(tmpl);
    setenv("XDG_DATA_HOME", p.c_str(), 1);
    // GLib also keeps the first HOME it sees and stats it on every move; each test has its own home
    // that is gone afterwards, so GLib is shown this lasting folder as its home once and for all.
    ScopedEnv home("HOME", p);
    g_get_home_dir();
    g_get_user_data_dir();
  }
  return p;
}

}  // namespace orvane::test
