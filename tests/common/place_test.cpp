#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/path.h"
#include "platform/place.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

// The folders above a place are read in runs from held folders; each level of the chain must still
// be the folder of that level of the spelling, however deep the place lies.
TEST(Place, EveryLevelOfTheChainIsTheFolderOfThatLevelOfTheSpelling) {
  ScratchDir d;
  std::string bottom = d.path();
  for (int i = 0; i < 600; ++i) {
    bottom += "/d";
    ASSERT_EQ(::mkdir(bottom.c_str(), 0755), 0);
  }
  const std::string file = d.write_text(bottom.substr(d.path().size() + 1) + "/f", "x");
  for (const std::string& path : {bottom, file, d.path()}) {
    SCOPED_TRACE(path.size());
    for (bool hold : {false, true}) {
      platform::Place place;
      UniqueFd held;
      ASSERT_EQ(platform::place_of(path, place, hold ? &held : nullptr), 0);
      EXPECT_EQ(held.ok(), hold);
      const auto comps = path_components(place.path);
      ASSERT_EQ(place.chain.size(), comps.size());
      ASSERT_EQ(place.names.size(), comps.size());
      std::string prefix = place.path;
      for (std::size_t level = 0; level < place.chain.size(); ++level) {
        struct stat st;
        ASSERT_EQ(lstat(prefix.c_str(), &st), 0) << prefix;
        EXPECT_EQ(place.chain[level].inode, st.st_ino) << "level " << level;
        EXPECT_EQ(place.names[level], level + 1 == comps.size() ? "" : std::string(path_last_component(prefix)));
        prefix = path_parent(prefix);
      }
    }
  }
}
