#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "analyses/categories.h"
#include "analysis_test_util.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

TEST(Overview, SortsFilesIntoCategoriesByBundleAndExtension) {
  scan_testing::reset();
  struct Case {
    const char* rel;
    const char* key;
  };
  const Case cases[] = {
      {"Report.PDF", "documents"},
      {"photo.JPeG", "images"},
      {"clip.mpeg", "videos"},
      {"x.MP3", "audio"},
      {"lib.dylib", "developer"},
      {"a.o", "developer"},
      {"backup.tar.gz", "archives"},
      {"sheet.numbers", "documents"},
      {"notes.sqlite", "other"},
      {"Makefile", "other"},
      {".bashrc", "other"},
      {"ends-in-dot.", "other"},
      {"Tool.app", "other"},
      {"Applications/Tool.app/Contents/MacOS/tool.json", "apps"},
      {"Applications/Tool.app/Contents/Info.plist", "apps"},
      {"Applications/NotTool.apps/readme.md", "documents"},
  };
  ScratchDir d;
  std::map<std::string, Tally> expected;
  std::uint64_t total = 0;
  std::size_t n = 0;
  for (const auto& c : cases) {
    std::string p = d.write(c.rel, 100 + 5000 * n++);
    expected[c.key].bytes += allocated_size(p);
    expected[c.key].count += 1;
    total += allocated_size(p);
  }
  Harness h;
  hold_until_first_tick(h, "overview:tick");
  auto r = h.call("scan_overview", scan_args("o", "root", d.path()));
  ASSERT_TRUE(r.ok) << r.error;
  json done = only_event(h, "overview:done");
  auto got = categories_of(done);
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [key, tally] : expected) {
    EXPECT_EQ(got[key].bytes, tally.bytes) << key;
    EXPECT_EQ(got[key].count, tally.count) << key;
  }
  EXPECT_EQ(done["files"], std::size(cases));
  EXPECT_EQ(done["scanned_bytes"], total);

  // Rows come in the fixed key order, with their labels.
  std::vector<std::string> order;
  for (const auto& row : done["categories"]) order.push_back(row["key"].get<std::string>() + "=" + row["label"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"videos=비디오", "images=이미지", "audio=오디오", "documents=문서",
                                             "archives=아카이브", "developer=개발", "apps=앱", "other=기타"}));
  // The volume's size as the system gives it: fragment size times blocks. What is free changes with
  // every write on the machine, so it is only bounded.
  struct statvfs vfs;
  ASSERT_EQ(statvfs(d.path().c_str(), &vfs), 0);
  EXPECT_EQ(done["volume_total"], static_cast<std::uint64_t>(vfs.f_frsize) * vfs.f_blocks);
  EXPECT_GT(done["volume_free"].get<std::uint64_t>(), 0u);
  EXPECT_LE(done["volume_free"].get<std::uint64_t>(), done["volume_total"].get<std::uint64_t>());
  EXPECT_EQ(done["canceled"], false);
  EXPECT_TRUE(ticks_precede(h, "overview:tick", "overview:done"));
  scan_testing::reset();
}

// The lookup by extension finds every extension of the table in any case, and nothing that only
// resembles one: a letter less or more, or a byte outside ASCII where a letter stood. The table is
// written out here as the overview's rule has it, not taken from the code under test.
TEST(Overview, ExtensionLookupFindsTheTableAndNothingElse) {
  struct Row {
    Category category;
    const char* extensions;  // blank-separated
  };
  const Row rows[] = {
      {Category::Archives, "gz 7z xz zip tar tgz rar dmg pkg iso bz2 zst"},
      {Category::Audio, "mp3 wav aac m4a aif ogg wma flac aiff alac"},
      {Category::Developer, "a c h o rs js ts go py cc kt rb cs sh so tsx jsx cpp hpp php java json lock wasm swift "
                            "class dylib"},
      {Category::Documents, "md pdf doc xls ppt txt key csv rtf odt docx xlsx pptx epub pages numbers"},
      {Category::Images, "jpg png gif tif bmp svg raw cr2 nef arw dng psd jpeg heic heif webp tiff"},
      {Category::Videos, "mp4 mov avi mkv m4v wmv flv mpg 3gp webm mpeg"},
  };
  struct ExtensionCategory {
    std::string ext;
    Category category;
  };
  std::vector<ExtensionCategory> table;
  for (const Row& row : rows) {
    std::istringstream words(row.extensions);
    for (std::string ext; words >> ext;) table.push_back({ext, row.category});
  }
  std::set<std::string> known;
  for (const auto& e : table) known.insert(e.ext);
  ASSERT_EQ(known.size(), 93u);
  ASSERT_EQ(table.size(), 93u) << "no extension stands in two rows";
  for (const auto& e : table) {
    std::string ext(e.ext), upper = ext, mixed = ext;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i])));
      if (i % 2 == 0) mixed[i] = upper[i];
    }
    for (const std::string& spelled : {ext, upper, mixed}) {
      EXPECT_EQ(category_by_name("name." + spelled), e.category) << spelled;
      EXPECT_EQ(category_by_name("a.b." + spelled), e.category) << spelled;
    }
    std::vector<std::string> near{ext + "x", ext + ext, ext.substr(1), "\xc3" + ext.substr(1)};
    if (ext.size() > 1) near.push_back(ext.substr(0, ext.size() - 1));
    for (const std::string& other : near) {
      if (!known.count(other)) {
        EXPECT_EQ(category_by_name("name." + other), Category::Other) << other;
      }
    }
    EXPECT_EQ(category_by_name("." + ext), Category::Other) << "a dot only at the start names no extension";
  }
}

TEST(Overview, RootInsideABundleCountsEverythingAsApps) {
  scan_testing::reset();
  ScratchDir d;
  d.write("Big.app/Contents/x.mp4", 5000);
  d.write("Big.app/y.txt", 5000);
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d / "Big.app")).ok);
  auto got = categories_of(only_event(h, "overview:done"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got["apps"].count, 2u);
  scan_testing::reset();
}

TEST(Overview, EmptyCategoriesHaveNoRowButTheirFilesCount) {
  scan_testing::reset();
  ScratchDir d;
  d.write("empty.txt", 0);
  d.mkdir("a");
  d.mkdir("b/c");
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d.path())).ok);
  json done = only_event(h, "overview:done");
  EXPECT_TRUE(done["categories"].empty());
  EXPECT_EQ(done["files"], 1);
  EXPECT_EQ(done["scanned_bytes"], 0);
  EXPECT_EQ(done["top_folders"].size(), 2u);
  for (const auto& f : done["top_folders"]) EXPECT_EQ(f["bytes"], 0);
  scan_testing::reset();
}

TEST(Overview, EightLargestFoldersEqualSizesInWalkOrder) {
  scan_testing::reset();
  ScratchDir d;
  // Nine folders: two share the largest size.
  const std::size_t sizes[] = {90000, 500000, 30000, 500000, 10000, 200000, 120000, 70000, 300000};
  for (std::size_t i = 0; i < std::size(sizes); ++i) d.write("f" + std::to_string(i) + "/data", sizes[i]);
  d.write("loose-file", 900000);
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d.path())).ok);
  json done = only_event(h, "overview:done");
  auto folders = done["top_folders"];
  ASSERT_EQ(folders.size(), 8u);
  // The walk's order of the two equal folders is the tree's entry order.
  Harness probe;
  ASSERT_TRUE(probe.call("start_scan", scan_args("s", "path", d.path())).ok);
  std::vector<std::string> child_order;
  for (const auto& c : probe.events_named("scan:child")) child_order.push_back(c["path"]);
  auto pos = [&](const std::string& p) { return std::find(child_order.begin(), child_order.end(), p) - child_order.begin(); };
  EXPECT_EQ(folders[0]["bytes"], folders[1]["bytes"]);
  EXPECT_LT(pos(folders[0]["path"]), pos(folders[1]["path"]));
  for (std::size_t i = 1; i < folders.size(); ++i)
    EXPECT_GE(folders[i - 1]["bytes"].get<std::uint64_t>(), folders[i]["bytes"].get<std::uint64_t>());
  // The smallest folder is the one left out.
  for (const auto& f : folders) EXPECT_NE(f["name"], "f4");
  EXPECT_EQ(to_json_text(folders[7]), R"({"name":"f2","path":")" + d / "f2" + R"(","bytes":)" +
                                          std::to_string(allocated_size(d / "f2/data")) + "}");
  scan_testing::reset();
}

namespace {

// The figures as a plain serial sweep of the file system finds them: a file whose path contains
// ".app/" is an app, any other goes by the few extensions this fixture uses.
struct Reference {
  std::map<std::string, Tally> categories;
  std::uint64_t files = 0, bytes = 0;
  std::vector<std::uint64_t> folder_sizes;  // of the root's subfolders, largest first
};

Reference sweep(const std::string& root) {
  const std::map<std::string, std::string> by_ext{{"pdf", "documents"}, {"jpg", "images"}, {"rs", "developer"},
                                                  {"gz", "archives"},   {"mp4", "videos"}, {"flac", "audio"}};
  namespace fs = std::filesystem;
  Reference r;
  std::map<std::string, std::uint64_t> top;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || it->is_directory()) continue;
    std::string p = it->path().string();
    std::string name = it->path().filename().string(), key = "other";
    if (p.find(".app/") != std::string::npos) {
      key = "apps";
    } else if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
      std::string ext = name.substr(dot + 1);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (by_ext.count(ext)) key = by_ext.at(ext);
    }
    std::uint64_t size = allocated_size(p);
    r.categories[key].bytes += size;
    r.categories[key].count += 1;
    r.files += 1;
    r.bytes += size;
    fs::path rel = fs::relative(it->path(), root);
    if (std::distance(rel.begin(), rel.end()) > 1) top[rel.begin()->string()] += size;
  }
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory() && !e.is_symlink()) r.folder_sizes.push_back(top[e.path().filename().string()]);
  std::sort(r.folder_sizes.rbegin(), r.folder_sizes.rend());
  if (r.folder_sizes.size() > 8) r.folder_sizes.resize(8);
  return r;
}

void expect_figures(const json& done, const Reference& want, const std::string& why) {
  auto got = categories_of(done);
  std::map<std::string, Tally> rows;
  for (const auto& [key, t] : want.categories)
    if (t.bytes != 0) rows[key] = t;
  ASSERT_EQ(got.size(), rows.size()) << why;
  for (const auto& [key, t] : rows) {
    EXPECT_EQ(got[key].bytes, t.bytes) << why << ": " << key;
    EXPECT_EQ(got[key].count, t.count) << why << ": " << key;
  }
  EXPECT_EQ(done["files"], want.files) << why;
  EXPECT_EQ(done["scanned_bytes"], want.bytes) << why;
  std::vector<std::uint64_t> sizes;
  for (const auto& f : done["top_folders"]) sizes.push_back(f["bytes"]);
  EXPECT_EQ(sizes, want.folder_sizes) << why;
}

}  // namespace

// Many more folders than one share of the pool's pass, bundles at several depths (one inside
// another, one holding the requested root), folders of equal size and empty ones: the figures are
// those of a serial sweep, for the whole tree walked now and for a folder of it from the cache.
TEST(Overview, FiguresOfAWideTreeMatchASerialSweep) {
  scan_testing::reset();
  ScratchDir d;
  const char* names[] = {"a.pdf", "B.JPG", "c.rs", "d.tar.gz", "e.mp4", "f.FLAC", "Makefile", ".hidden", "g."};
  int n = 0;
  for (int g = 0; g < 12; ++g)
    for (int k = 0; k < 90; ++k) {
      std::string dir = "home/g" + std::to_string(g) + "/p" + std::to_string(k % 30) + "/q" + std::to_string(k);
      if (k % 17 == 3) dir += "/Tool.app/Contents";
      if (k % 29 == 5) dir += "/Outer.app/Inner.app/x";
      if (k % 11 == 0) d.mkdir(dir + "/empty");
      for (int f = 0; f <= k % 3; ++f, ++n) d.write(dir + "/" + std::to_string(f) + names[n % 9], 1 + 700 * (n % 7));
    }
  // Two top folders of the same size, and one with nothing in it.
  d.write("home/same1/x.pdf", 5000);
  d.write("home/same2/y.pdf", 5000);
  d.mkdir("home/nothing");
  d.write("home/Big.app/in/z.rs", 3000);
  d.write("home/Big.app/in/deeper/w.mp4", 3000);

  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("whole", "root", d / "home", std::nullopt, true)).ok);
  expect_figures(only_event(h, "overview:done"), sweep(d / "home"), "walked");
  for (std::string sub : {"home/g3", "home/g5/p4", "home/Big.app/in"}) {
    h.clear_events();
    auto walks = scan_testing::walks_started();
    ASSERT_TRUE(h.call("scan_overview", scan_args("part", "root", d / sub)).ok);
    EXPECT_EQ(scan_testing::walks_started(), walks) << sub << " comes from the cached tree";
    expect_figures(only_event(h, "overview:done"), sweep(d / sub), sub);
  }
  scan_testing::reset();
}

