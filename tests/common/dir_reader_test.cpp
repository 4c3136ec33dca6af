// The folder reader behind the walk, the disk tree's listing and the developer tools' sizes: what
// each kind of entry becomes, how links are sized, and how folders are opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/dir_reader.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::platform;
using namespace orvane::test;

namespace {

// Names are read through the listing rather than the entry; a repeated name would keep only its
// last entry, which is why the caller checks the count too.
std::map<std::string, DirEntry> by_name(const DirListing& listing) {
  std::map<std::string, DirEntry> out;
  for (const DirEntry& e : listing.entries) out[std::string(listing.name(e))] = e;
  return out;
}

// The folder itself is opened following a final link; the error is open_dir's if opening fails,
// else read_dir's, and the descriptor closes when fd leaves scope.
int read_path(const std::string& dir, DirListing& out, ListingRules rules = {}) {
  UniqueFd fd;
  if (int err = open_dir(dir, FollowLast::yes, fd)) return err;
  return read_dir(fd.get(), out, rules);
}

}  // namespace

TEST(DirReader, RecordsKindsAndAllocatedSizesWithoutFollowingLinks) {
  ScratchDir d;
  d.mkdir("sub");
  d.write("sub/inner", 100000);
  std::string sparse = d / "sparse";
  {
    int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
    // One byte written at 1 MiB gives the 64 MiB file a little allocated space, so its expected
    // size is not simply zero.
    ASSERT_EQ(pwrite(fd, "x", 1, 1 << 20), 1);
    close(fd);
  }
  std::string link = d.symlink(long_spelling(d / "sub"), "to-sub");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);

  struct Case {
    const char* name;
    EntryKind kind;
    std::uint64_t size;             // the walk's rules
    std::uint64_t size_with_links;  // a disk-usage report's
  };
  // Folders and FIFOs record 0; a link records its own blocks only when links are sized, and never
  // those of the folder it names.
  const Case cases[] = {
      {"sub", EntryKind::directory, 0, 0},
      {"sparse", EntryKind::regular, allocated_size(sparse), allocated_size(sparse)},
      {"to-sub", EntryKind::symlink, 0, allocated_size(link)},
      {"fifo", EntryKind::other, 0, 0},
  };
  for (bool size_links : {false, true}) {
    DirListing listing;
    ASSERT_EQ(read_path(d.path(), listing, {.size_links = size_links}), 0);
    auto got = by_name(listing);
    ASSERT_EQ(got.size(), 4u) << "no . or .., nothing of the subfolder";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (size_links ? ", links sized" : ""));
      ASSERT_TRUE(got.count(c.name));
      EXPECT_EQ(got[c.name].kind, c.kind);
      EXPECT_EQ(got[c.name].alloc_size, size_links ? c.size_with_links : c.size);
    }
  }
  EXPECT_LT(allocated_size(sparse), std::uint64_t{64} << 20) << "allocated, not logical";

  // One path, as its folder's listing records it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirEntry e;
    // A single path, described with links sized, must match what its folder's listing records, so
    // the link is described as a link.
    ASSERT_EQ(describe_path(d / c.name, {.size_links = true}, e), 0);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.alloc_size, c.size_with_links);
  }
  DirEntry e;
  // Failures come back as positive errno values, and a missing path is ENOENT.
  EXPECT_EQ(describe_path(d / "missing", {}, e), ENOENT);
  EXPECT_EQ(describe_path(std::string("/tmp\0x", 6), {}, e), EINVAL);
}

TEST(DirReader, OpeningAFolderByPathFailsWithTheSystemsReason) {
  ScratchDir d;
  std::string file = d.write("file", 10);
  d.mkdir("sub");
  std::string link = d.symlink(d / "sub", "to-sub");
  struct Case {
    std::string path;
    FollowLast follow;
    int error;
    const char* why;
  };
  const Case cases[] = {
      {std::string("/tmp\0x", 6), FollowLast::yes, EINVAL, "a NUL byte"},
      {file, FollowLast::yes, ENOTDIR, "a file"},
      {d / "missing", FollowLast::yes, ENOENT, "a missing folder"},
      {link, FollowLast::yes, 0, "a link followed when asked to"},
      {link, FollowLast::no, ENOTDIR, "a folder swapped for a link"},
      {d / "sub", FollowLast::no, 0, "a folder"},
  };
  for (const Case& c : cases) {
    // The handle starts out holding a live descriptor, so the check below shows that a failure
    // empties it and a success replaces it.
    UniqueFd fd(dup(0));
    EXPECT_EQ(open_dir(c.path, c.follow, fd), c.error) << c.why;
    EXPECT_EQ(fd.ok(), c.error == 0) << c.why;
  }
  DirListing listing;
  ASSERT_EQ(read_path(d / "sub", listing), 0);
  EXPECT_TRUE(listing.entries.empty()) << "an empty folder";
}

TEST(DirReader, OpensFoldersRelativeToTheirParentWithoutFollowingLinks) {
  ScratchDir d;
  d.write("sub/file", 5000);
  d.symlink(d / "sub", "to-sub");
  UniqueFd parent, child;
  ASSERT_EQ(open_dir(d.path(), FollowLast::yes, parent), 0);
  // The name is looked up relative to the parent's descriptor, not as a path.
  ASSERT_EQ(open_dir_at(parent.get(), "sub", child), 0);
  DirListing listing;
  ASSERT_EQ(read_dir(child.get(), listing), 0);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.name(listing.entries[0]), "file");
  EXPECT_EQ(listing.entries[0].alloc_size, allocated_size(d / "sub/file"));

  struct Case {
    std::string name;
    const char* why;
  };
  for (const Case& c : {Case{"to-sub", "a link in the folder's place"}, Case{"missing", "a vanished folder"},
                        Case{"sub/file", "a file"}, Case{std::string("s\0b", 3), "a NUL byte"},
                        Case{std::string(300, 'n'), "a name longer than any folder's"}}) {
    // Reset to a live duplicate each round, so that the following check proves this failure
    // emptied it.
    child = UniqueFd(dup(parent.get()));
    EXPECT_NE(open_dir_at(parent.get(), c.name, child), 0) << c.why;
    EXPECT_FALSE(child.ok()) << c.why;
  }
}

// 1500 names of more than 200 bytes each, some 300 KB in all, force list_names and read_dir
// through more than one buffer fill.
TEST(DirReader, ListsNamesAsTheSystemGivesThemAcrossSeveralBuffers) {
  ScratchDir d;
  // Names of any bytes but "/" and NUL, and more of them than one 256 KiB buffer holds.
  std::set<std::string> want = {"\xff\xfe not text", "line\nbreak", ".hidden"};
  const std::string pad(200, 'n');
  for (int i = 0; i < 1500; ++i) want.insert(pad + std::to_string(i));
  for (const std::string& name : want) d.write(name, 1);
  d.mkdir("folder");
  want.insert("folder");

  UniqueFd fd;
  ASSERT_EQ(open_dir(d.path(), FollowLast::yes, fd), 0);
  std::vector<std::string> names;
  ASSERT_EQ(list_names(fd.get(), names), 0);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
  // Comparing sets alone would hide a name given twice, so the count is checked as well.
  EXPECT_EQ(names.size(), want.size()) << "each name once";

  DirListing listing;
  // read_dir over the same folder gives the same names, the subfolder included.
  ASSERT_EQ(read_path(d.path(), listing), 0);
  std::set<std::string> read;
  for (const DirEntry& e : listing.entries) read.insert(std::string(listing.name(e)));
  EXPECT_EQ(read, want);
}
