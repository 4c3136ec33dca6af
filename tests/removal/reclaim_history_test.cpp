// The reclaim history: the file's exact form, its strict reader, the limits of the record, and the
// failures of writing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/sys_error.h"
#include "removal/reclaim_history.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// The largest 64-bit value, where the saturating totals must stop.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Reads the whole file byte for byte, with no text-mode translation.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat so a link is not followed and a dangling link or a FIFO still counts as present.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Points XDG_DATA_HOME and HOME into a fresh scratch directory for each test, so every test starts
// with no history; members are declared so the scratch directory exists before the environment
// refers to it, and the harness is built last.
class ReclaimHistoryTest : public ::testing::Test {
 protected:
  ReclaimHistoryTest()
      : data_env_("XDG_DATA_HOME", scratch_.path() + "/data"), home_env_("HOME", scratch_.path() + "/home") {}

  // The app folder under the fixture's XDG data home; reclaim_history_path must resolve to file()
  // while both variables stay as the fixture set them.
  std::string folder() const { return scratch_.path() + "/data/com.orvane.app"; }
  std::string file() const { return folder() + "/reclaim_history.json"; }
  // Lists every name in the folder, hidden ones included, so a leftover temporary file would show
  // up.
  std::set<std::string> folder_names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
  // Writes raw text where the history goes, bypassing the serializer, so the reader can be fed any
  // bytes.
  void store(std::string_view text) const { scratch_.write_text("data/com.orvane.app/reclaim_history.json", text); }

  // Splices raw JSON into the arguments, so kind must already be a quoted JSON string and count
  // and bytes may be any JSON text, valid or not.
  CommandResult record(std::string_view kind_json, std::string_view count, std::string_view bytes) {
    return harness_.call("record_reclaim", "{\"kind\":" + std::string(kind_json) + ",\"count\":" +
                                               std::string(count) + ",\"bytes\":" + std::string(bytes) + "}");
  }
  // Loads the history through the command and returns its compact JSON text, the form that kEmpty
  // and the expectations use.
  std::string history_text() {
    auto r = harness_.call("get_reclaim_history");
    EXPECT_TRUE(r.ok) << r.error;
    return to_json_text(r.value);
  }

  ScratchDir scratch_;
  ScopedEnv data_env_;
  ScopedEnv home_env_;
  Harness harness_;
};

// Builds a history with the given totals and entries e0, e1, ..., entry i having ts 1000+i, count
// i and bytes 10*i; the totals are not derived from the entries, e.g. history_of(7, 2, 2) holds e0
// (0, 0) and e1 (1, 10).
ReclaimHistory history_of(std::uint64_t total_bytes, std::uint64_t total_ops, std::size_t entries) {
  ReclaimHistory h{total_bytes, total_ops, {}};
  for (std::size_t i = 0; i < entries; ++i) h.entries.push_back({1000 + i, "e" + std::to_string(i), i, i * 10});
  return h;
}

// The only names the folder may hold after a successful write: the history and its lock file.
const std::set<std::string> kHistoryAndLock = {"reclaim_history.json", "reclaim_history.json.lock"};

// Compact form of the empty history, which every unreadable file loads as.
constexpr const char* kEmpty = R"({"total_bytes":0,"total_ops":0,"entries":[]})";

}  // namespace

TEST_F(ReclaimHistoryTest, TheFirstRecordWritesTheExactFileForm) {
  auto r = record(R"("cleanup \"x\" \\ \t\u0001 한글/é")", "3", "4096");
  ASSERT_TRUE(r.ok) << r.error;
  // ts is the recording time in seconds, checked against now within a 60-second window rather than
  // exactly.
  std::uint64_t ts = r.value["entries"][0]["ts"].get<std::uint64_t>();
  auto now = static_cast<std::uint64_t>(std::time(nullptr));
  EXPECT_LE(ts, now);
  EXPECT_GE(ts + 60, now);
  // The file is the pretty form with two-space indent and no trailing newline, using the same
  // escapes as the compact answer.
  EXPECT_EQ(read_file(file()),
            "{\n"
            "  \"total_bytes\": 4096,\n"
            "  \"total_ops\": 1,\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"ts\": " + std::to_string(ts) + ",\n"
            "      \"kind\": \"cleanup \\\"x\\\" \\\\ \\t\\u0001 한글/é\",\n"
            "      \"count\": 3,\n"
            "      \"bytes\": 4096\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_json_text(r.value), "{\"total_bytes\":4096,\"total_ops\":1,\"entries\":[{\"ts\":" +
                                       std::to_string(ts) +
                                       ",\"kind\":\"cleanup \\\"x\\\" \\\\ \\t\\u0001 한글/é\",\"count\":3,"
                                       "\"bytes\":4096}]}");
  EXPECT_EQ(history_text(), to_json_text(r.value));
  // Nothing but the history and the lock file that other processes of the program share is left in
  // its folder.
  EXPECT_EQ(folder_names(), kHistoryAndLock);
}

TEST_F(ReclaimHistoryTest, TheEmptyHistoryClosesItsListOnTheSameLine) {
  EXPECT_EQ(*serialize_reclaim_history_pretty(ReclaimHistory{}),
            "{\n  \"total_bytes\": 0,\n  \"total_ops\": 0,\n  \"entries\": []\n}");
  EXPECT_EQ(to_json_text(reclaim_history_json(ReclaimHistory{})), kEmpty);
}

// Loading without a file reports the empty history and must not create the data folder; a
// recording of zero count and zero bytes is no operation, so it creates nothing either.
TEST_F(ReclaimHistoryTest, ReadingNeverCreatesAndNothingRecordedWritesNothing) {
  EXPECT_EQ(history_text(), kEmpty);
  EXPECT_FALSE(exists(scratch_.path() + "/data"));
  auto r = record(R"("cleanup")", "0", "0");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(to_json_text(r.value), kEmpty);
  EXPECT_FALSE(exists(scratch_.path() + "/data"));

  // With a file present, a no-op recording must leave it untouched: the same inode and the same
  // modification time to the nanosecond show that no rewrite by rename happened.
  store(*serialize_reclaim_history_pretty(history_of(7, 2, 2)));
  struct stat before;
  ASSERT_EQ(stat(file().c_str(), &before), 0);
  r = record(R"("cleanup")", "0", "0");
  EXPECT_EQ(r.value["total_ops"], 2);
  struct stat after;
  ASSERT_EQ(stat(file().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(ReclaimHistoryTest, ACountOrASizeAloneIsAnOperation) {
  EXPECT_TRUE(record(R"("a")", "0", "5").ok);
  // Only both being zero is skipped: count 0 with bytes 5 and count 3 with bytes 0 each add one
  // operation, and entries come newest first.
  auto r = record(R"("b")", "3", "0");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["total_ops"], 2);
  EXPECT_EQ(r.value["total_bytes"], 5);
  EXPECT_EQ(r.value["entries"][0]["kind"], "b");
  EXPECT_EQ(r.value["entries"][1]["kind"], "a");
}

TEST_F(ReclaimHistoryTest, TheListKeepsTheNewestHundredAndTheTotalsKeepCounting) {
  store(*serialize_reclaim_history_pretty(history_of(100, 100, 100)));
  // From 100 stored entries, one more recording drops the oldest, e99, so index 1 is e0 and index
  // 99 is e98, while both totals go from 100 to 101.
  auto r = record(R"("new")", "1", "1");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.value["entries"].size(), 100u);
  EXPECT_EQ(r.value["entries"][0]["kind"], "new");
  EXPECT_EQ(r.value["entries"][1]["kind"], "e0");
  EXPECT_EQ(r.value["entries"][99]["kind"], "e98");
  EXPECT_EQ(r.value["total_ops"], 101);
  EXPECT_EQ(r.value["total_bytes"], 101);
}

// The rewrite keeps the user's permissions, but the user can always read and write it: root reads
// a file of mode 000, the user would not, and every later load would be the empty history.
TEST_F(ReclaimHistoryTest, RewritingKeepsTheFilePermissions) {
  // Each pair is the mode before and the expected mode after: 0600 and 0644 stay, while 000
  // becomes 0600 and 0444 becomes 0644, the owner's read and write bits being added.
  for (auto [before, after] : {std::pair<mode_t, mode_t>{0600, 0600}, {0644, 0644}, {0, 0600}, {0444, 0644}}) {
    store(*serialize_reclaim_history_pretty(history_of(1, 1, 1)));
    ASSERT_EQ(chmod(file().c_str(), before), 0);
    ASSERT_TRUE(record(R"("k")", "1", "1").ok);
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    // Only permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
  }
}

TEST_F(ReclaimHistoryTest, TotalsStopAtTheLargestValue) {
  store(*serialize_reclaim_history_pretty(history_of(kMax - 1, kMax, 0)));
  // Totals saturate: kMax-1 plus kMax bytes stays kMax instead of wrapping, and kMax operations
  // plus one stays kMax, while the entry keeps its own byte count.
  auto r = record(R"("x")", "1", "18446744073709551615");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["total_bytes"].get<std::uint64_t>(), kMax);
  EXPECT_EQ(r.value["total_ops"].get<std::uint64_t>(), kMax);
  EXPECT_EQ(r.value["entries"][0]["bytes"].get<std::uint64_t>(), kMax);
}

TEST_F(ReclaimHistoryTest, TheReaderTakesOnlyTheExactShape) {
  const std::string entry = R"({"ts":1,"kind":"k","count":2,"bytes":3})";
  const std::string one = R"({"total_bytes":3,"total_ops":1,"entries":[)" + entry + "]}";
  const std::string loaded = one;
  // The cases pin down the reader: keys may come in any order and unknown keys are skipped, even
  // when they hold duplicates of their own, but a repeated known key, a missing key, a byte-order
  // mark, trailing text, a comment, a NUL byte, a negative, fractional, exponent or overflowing
  // number, a wrong type, or invalid UTF-8 in kind all load as empty.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {one, loaded},
      {" \t\r\n" + one + "\n\t ", loaded},
      {R"({"entries":[)" + entry + R"(],"total_ops":1,"total_bytes":3})", loaded},
      {R"({"extra":{"total_ops":1,"total_ops":2},"total_bytes":3,"total_ops":1,"entries":[{"x":1,"x":2,"ts":1,"kind":"k","count":2,"bytes":3}]})",
       loaded},
      {R"({"total_bytes":18446744073709551615,"total_ops":0,"entries":[]})",
       R"({"total_bytes":18446744073709551615,"total_ops":0,"entries":[]})"},
      {R"({"total_bytes":0,"total_ops":0,"entries":[{"ts":2,"kind":"b","count":0,"bytes":0},{"ts":9,"kind":"a","count":0,"bytes":0}]})",
       R"({"total_bytes":0,"total_ops":0,"entries":[{"ts":2,"kind":"b","count":0,"bytes":0},{"ts":9,"kind":"a","count":0,"bytes":0}]})"},
      // Everything below reads as the empty history.
      {"", kEmpty},
      {"\xEF\xBB\xBF" + one, kEmpty},
      {one + " x", kEmpty},
      {one + "{}", kEmpty},
      {"[]", kEmpty},
      {"null", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[{"kind":"k","count":2,"bytes":3}]})", kEmpty},
      {R"({"total_bytes":3,"entries":[]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1})", kEmpty},
      {R"({"total_bytes":3,"total_bytes":3,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[{"ts":1,"ts":1,"kind":"k","count":2,"bytes":3}]})", kEmpty},
      {R"({"total_bytes":-1,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":-0,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":1.0,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":1e2,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":18446744073709551616,"total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":"3","total_ops":1,"entries":[]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":{}})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[1]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[{"ts":1,"kind":5,"count":2,"bytes":3}]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[{"ts":null,"kind":"k","count":2,"bytes":3}]})", kEmpty},
      {R"({"total_bytes":3,"total_ops":1,"entries":[{"ts":1,"kind":"k","count":true,"bytes":3}]})", kEmpty},
      {"{\"total_bytes\":3,\"total_ops\":1,\"entries\":[{\"ts\":1,\"kind\":\"\xff\",\"count\":2,\"bytes\":3}]}", kEmpty},
      {"/* c */" + one, kEmpty},
      {one.substr(0, one.size() - 1), kEmpty},
      // The parser would stop at a NUL byte as at the end of its input.
      {one + std::string("\0garbage", 8), kEmpty},
      {one + std::string(1, '\0'), kEmpty},
      // Far more than a full history holds, though only whitespace follows the value.
      {one + std::string(2 << 20, ' '), kEmpty},
      // Nesting a value cannot even be built and destroyed from without overflowing the stack.
      {std::string(1'000'000, '[') + std::string(1'000'000, ']'), kEmpty},
  };
  // store overwrites the same file each time, so every case is read on its own.
  for (const auto& c : cases) {
    store(c.text);
    EXPECT_EQ(history_text(), c.expected) << c.text;
  }
  std::filesystem::remove(file());
  // A directory where the file should be also reads as empty rather than failing.
  std::filesystem::create_directory(file());
  EXPECT_EQ(history_text(), kEmpty);
}

TEST_F(ReclaimHistoryTest, AnUnreadableFileIsReplacedByTheNewOperationAlone) {
  // The repeated total_ops makes this load as empty, so the recording starts from zero rather than
  // from the stored totals: one operation, ten bytes, one entry.
  store(R"({"total_bytes":3,"total_ops":1,"entries":[], "total_ops":2})");
  auto r = record(R"("k")", "1", "10");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["total_ops"], 1);
  EXPECT_EQ(r.value["total_bytes"], 10);
  EXPECT_EQ(r.value["entries"].size(), 1u);
  // Skipped keys are not written back.
  store(R"({"total_bytes":3,"total_ops":1,"entries":[],"extra":true})");
  ASSERT_TRUE(record(R"("k")", "1", "10").ok);
  // The rewritten file is checked, not the answer, since the unknown key could only survive in the
  // file.
  EXPECT_EQ(read_file(file()).find("extra"), std::string::npos);
}

// The path uses XDG_DATA_HOME when it is absolute, otherwise HOME/.local/share; a relative XDG
// value is ignored just like an unset one.
TEST_F(ReclaimHistoryTest, TheDataFolderComesFromXdgOrTheHome) {
  {
    // Scoped, so the fixture's XDG value is restored before the final check.
    ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(*reclaim_history_path(), scratch_.path() + "/home/.local/share/com.orvane.app/reclaim_history.json");
    ASSERT_TRUE(record(R"("k")", "1", "1").ok);
    EXPECT_TRUE(exists(scratch_.path() + "/home/.local/share/com.orvane.app/reclaim_history.json"));
  }
  {
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(*reclaim_history_path(), scratch_.path() + "/home/.local/share/com.orvane.app/reclaim_history.json");
  }
  EXPECT_EQ(*reclaim_history_path(), file());
}

TEST_F(ReclaimHistoryTest, FailuresAreOneMessage) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    // With XDG unset, a missing, empty or relative HOME leaves no data path, and both commands
    // must fail with the same message prefix.
    for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("rel")}) {
      ScopedEnv env("HOME", home);
      for (const char* command : {"get_reclaim_history", "record_reclaim"}) {
        auto r = harness_.call(command, R"({"kind":"k","count":1,"bytes":1})");
        EXPECT_FALSE(r.ok);
        // rfind from position 0 checks that the error starts with the prefix.
        EXPECT_EQ(r.error.rfind("앱 데이터 경로를 찾을 수 없습니다: ", 0), 0u) << r.error;
      }
    }
  }
  {
    // The data folder's parent is a regular file.
    scratch_.write_text("blocker", "x");
    // Creating the folder beneath a regular file fails with ENOTDIR; the error is a fixed prefix
    // plus system_error_text for that errno.
    ScopedEnv xdg("XDG_DATA_HOME", scratch_.path() + "/blocker");
    auto r = record(R"("k")", "1", "1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "디렉토리 생성 실패: " + system_error_text(ENOTDIR));
  }
  {
    // A folder where the file should be: the rename over it fails, and no temporary file is left.
    std::filesystem::create_directories(file() + "/inside");
    auto r = record(R"("k")", "1", "1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "기록 저장 실패: " + system_error_text(EISDIR));
    // The temporary file written before the rename must be gone, leaving only the blocking folder
    // under the history's name and the lock.
    EXPECT_EQ(folder_names(), kHistoryAndLock);
  }
  {
    // A folder where the lock file should be: nothing is loaded or written without the lock.
    std::filesystem::remove_all(folder());
    store(*serialize_reclaim_history_pretty(history_of(7, 2, 2)));
    std::filesystem::create_directories(file() + ".lock");
    const std::string before = read_file(file());
    auto r = record(R"("k")", "1", "1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "기록 저장 실패: " + system_error_text(EISDIR));
    // The history must be byte-for-byte unchanged, since the lock could not be taken before
    // loading.
    EXPECT_EQ(read_file(file()), before);
  }
}

TEST_F(ReclaimHistoryTest, ArgumentsAreStrict) {
  // Each argument set has a missing, negative, fractional or wrongly typed field.
  for (const char* args : {R"({"count":1,"bytes":1})", R"({"kind":"k","count":-1,"bytes":1})",
                           R"({"kind":"k","count":1.5,"bytes":1})", R"({"kind":"k","count":1,"bytes":"1"})",
                           R"({"kind":1,"count":1,"bytes":1})", R"({"kind":"k","count":1})"}) {
    auto r = harness_.call("record_reclaim", args);
    EXPECT_FALSE(r.ok) << args;
  }
  // No refused call may create the file.
  EXPECT_FALSE(exists(file()));
}

// Eight threads call record_reclaim directly, ten times each; all 80 operations, 160 bytes and 80
// entries must survive, which needs every read-modify-write within the process to exclude the
// others.
TEST_F(ReclaimHistoryTest, ConcurrentRecordingsNeverLoseOneAnother) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      // An ASSERT inside the lambda returns only from the lambda, so a failure ends that thread's
      // loop, not the whole test.
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(record_reclaim("k", 1, 2).ok());
    });
  for (auto& t : threads) t.join();
  auto h = get_reclaim_history();
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h->total_ops, 80u);
  EXPECT_EQ(h->total_bytes, 160u);
  EXPECT_EQ(h->entries.size(), 80u);
}

// Two windows of the program at once (two processes, as when no session bus joins them into one):
// every recording of either is one operation in the file.
TEST_F(ReclaimHistoryTest, TwoProcessesRecordingAtOnceNeverLoseOneAnother) {
  // Both children get the same 300 record lines; 600 operations exceed the entry limit, so the
  // list ends full while the totals count every operation.
  constexpr int kEach = 300;
  std::string lines;
  for (int i = 1; i <= kEach; ++i)
    lines += "{\"id\":" + std::to_string(i) +
             ",\"cmd\":\"record_reclaim\",\"args\":{\"kind\":\"k\",\"count\":1,\"bytes\":2}}\n";
  const std::string input = scratch_.write_text("in.jsonl", lines);
  const std::string outputs[] = {scratch_.path() + "/out1.jsonl", scratch_.path() + "/out2.jsonl"};
  std::vector<pid_t> children;
  for (const std::string& output : outputs) {
    // The child redirects stdin and stdout to the input and output files and then runs the
    // harness; any failure exits with 127, so the parent sees a nonzero status.
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (in >= 0 && out >= 0 && dup2(in, 0) == 0 && dup2(out, 1) == 1)
        execl(ORVANE_HARNESS_PATH, ORVANE_HARNESS_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (const std::string& output : outputs) {
    std::istringstream answers(read_file(output));
    int ok = 0;
    // Counts the answers with ok true; each child must answer all 300 calls successfully.
    for (std::string line; std::getline(answers, line);) ok += line.find("\"ok\":true") != std::string::npos;
    EXPECT_EQ(ok, kEach) << output;
  }
  // Reads the file with the loader directly, after both children have exited.
  ReclaimHistory h = load_reclaim_history(file());
  EXPECT_EQ(h.total_ops, 2u * kEach);
  EXPECT_EQ(h.total_bytes, 4u * kEach);
  EXPECT_EQ(h.entries.size(), kReclaimEntryLimit);
}

namespace {

// What stands at the history's place instead of a regular file.
enum class Place { Fifo, LinkToZero, LinkToHistory, Huge };

}  // namespace

// None of these may block the main thread or read without end: each loads as the empty history,
// and a recording puts a regular file in its place without touching what a link points to.
TEST_F(ReclaimHistoryTest, AnythingButARegularFileIsTheEmptyHistoryAndIsReplaced) {
  // A valid history is written elsewhere so that LinkToHistory points at readable content, which
  // must still load as empty and keep its contents after the link is replaced.
  const std::string valid = *serialize_reclaim_history_pretty(history_of(5, 1, 1));
  const std::string elsewhere = scratch_.write_text("elsewhere.json", valid);
  for (Place place : {Place::Fifo, Place::LinkToZero, Place::LinkToHistory, Place::Huge}) {
    // Labels failures with the case's enum number.
    SCOPED_TRACE(static_cast<int>(place));
    std::filesystem::create_directories(folder());
    // Removes what the previous case's recording left, a regular file.
    std::filesystem::remove(file());
    switch (place) {
      case Place::Fifo: ASSERT_EQ(mkfifo(file().c_str(), 0644), 0); break;
      case Place::LinkToZero: std::filesystem::create_symlink("/dev/zero", file()); break;
      case Place::LinkToHistory: std::filesystem::create_symlink(elsewhere, file()); break;
      case Place::Huge: {
        // 500 MB of holes: reading it whole would take minutes and gigabytes.
        int fd = open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file to 500 MB without writing any data.
        ASSERT_EQ(ftruncate(fd, 500'000'000), 0);
        close(fd);
        break;
      }
    }
    // Should the loader block after all, the test fails instead of hanging: a writer releases it.
    auto loaded = std::async(std::launch::async, [&] { return history_text(); });
    if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Opening the FIFO for writing without blocking lets a reader stuck in open return; for the
      // other places this open either fails or does no harm, and its result is ignored.
      int release = open(file().c_str(), O_WRONLY | O_NONBLOCK);
      if (release >= 0) close(release);
      ADD_FAILURE() << "loading the history did not return";
    }
    EXPECT_EQ(loaded.get(), kEmpty);

    auto r = record(R"("k")", "1", "7");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["total_ops"], 1);
    struct stat st;
    // lstat, not stat, so the check sees the name itself: a link left in place would not count as
    // a regular file.
    ASSERT_EQ(lstat(file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(history_text(), to_json_text(r.value));
  }
  // The link's target keeps its contents: the write replaced the link, not what it pointed to.
  EXPECT_EQ(read_file(elsewhere), valid);
}

// Only an hour-old regular file named in the form .reclaim_history.json.<number>.<number>.tmp is
// removed; a fresh one, one with a different middle part, and a directory of the right form all
// stay.
TEST_F(ReclaimHistoryTest, AWriteRemovesOnlyStaleTemporaryFilesOfItsOwnNaming) {
  ASSERT_TRUE(record(R"("k")", "1", "1").ok);
  const std::string stale = scratch_.write_text("data/com.orvane.app/.reclaim_history.json.4242.0.tmp", "{");
  const std::string fresh = scratch_.write_text("data/com.orvane.app/.reclaim_history.json.4243.0.tmp", "{");
  const std::string foreign = scratch_.write_text("data/com.orvane.app/.reclaim_history.json.notes.tmp", "x");
  const std::string stale_dir = scratch_.mkdir("data/com.orvane.app/.reclaim_history.json.4244.0.tmp");
  // Access and modification times are set an hour back to make these entries stale, while fresh
  // keeps its current time.
  const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const std::string& p : {stale, foreign, stale_dir}) ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), hour_ago, 0), 0);
  ASSERT_TRUE(record(R"("k")", "1", "1").ok);
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(exists(fresh));
  EXPECT_TRUE(exists(foreign));
  EXPECT_TRUE(exists(stale_dir));
}

// A history the loader would refuse for its size is never written: the old file stays whole.
TEST_F(ReclaimHistoryTest, AHistoryTooLargeToLoadAgainIsNotWritten) {
  ASSERT_TRUE(record(R"("k")", "1", "1").ok);
  const std::string before = read_file(file());
  // A kind of 2 MiB of 'k' pushes the serialized history past the loader's size limit, so
  // serialization fails with its prefix and the old file is not replaced.
  auto r = record(to_json_text(json(std::string(2 << 20, 'k'))), "1", "1");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("직렬화 실패: ", 0), 0u) << r.error;
  EXPECT_EQ(read_file(file()), before);
}
