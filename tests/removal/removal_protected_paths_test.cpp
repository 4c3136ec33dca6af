#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/protected_areas.h"
#include "removal/removal_guard.h"
#include "support/fixture.h"

using namespace orvane;

namespace {

const std::vector<std::string> kExpectedUnderHome = {
    "/home/u/Library/Application Support",
    "/home/u/Library/Containers",
    "/home/u/Library/Group Containers",
    "/home/u/Library/Mobile Documents",
    "/home/u/Library/Mail",
    "/home/u/Library/Messages",
    "/home/u/Library/Keychains",
    "/home/u/Library/CloudStorage",
    "/home/u/Library/Developer/CoreSimulator/Devices",
    "/home/u/.pyenv",
    "/home/u/Documents",
    "/home/u/Desktop",
    "/home/u/Pictures",
    "/home/u/Movies",
    "/home/u/Music",
    // This system's places of the same kinds of data, after the fixed rows.
    "/home/u/.local/share",
    "/home/u/.config",
    "/home/u/.ssh",
    "/home/u/.gnupg",
    "/home/u/.local/share/keyrings",
    "/home/u/.thunderbird",
    "/home/u/.local/share/evolution",
    "/home/u/.var/app",
    "/home/u/snap",
    "/home/u/Videos",
};

// No special folders from the desktop and the XDG defaults, so that the table alone decides.
struct PlainSystem {
  PlainSystem() { orvane::platform::set_special_dirs_lookup([] { return std::vector<std::string>(); }); }
  ~PlainSystem() { orvane::platform::set_special_dirs_lookup(nullptr); }
  orvane::test::ScopedEnv data{"XDG_DATA_HOME", std::nullopt};
  orvane::test::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST(RemovalProtectedPaths, JoinsTheUnresolvedHomeWithEveryAreaInOrder) {
  // A trailing separator on the home folder must not double up; the home is never resolved, so a
  // relative or dotted home stays as given.
  PlainSystem plain;
  struct Case {
    std::string home;
    std::string prefix;
  } cases[] = {
      {"/home/u", "/home/u/"},
      {"/home/u/", "/home/u/"},
      {"/home/x/../u", "/home/x/../u/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& p : kExpectedUnderHome) expected.push_back(c.prefix + p.substr(std::string("/home/u/").size()));
    EXPECT_EQ(protected_paths(c.home), expected) << c.home;
  }
}
