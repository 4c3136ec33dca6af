/*
 * Checks the command router and what sits around it. This covers exact-name dispatch, the home_dir
 * and volume_info answers taken from HOME, and the cancel commands with the registries they reach.
 * It also covers how run_scan_task decodes arguments and registers an id around a worker. The last
 * tests drive the separate harness program, which reads one JSON request per line on standard
 * input and writes one answer line per request. Tests that touch the process-wide registries or
 * HOME undo that before ending, through unregister_flag calls and scoped environment objects.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/tasks.h"
#include "scan/cancel_registry.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Expected when HOME is unset, when it holds a byte that is not valid UTF-8, and from volume_info
// called without a root.
constexpr const char* kHomeMissing = "HOME 환경변수를 찾을 수 없습니다.";

}  // namespace

TEST(Router, SelectsCommandsByExactName) {
  Harness h;
  EXPECT_TRUE(h.handles("home_dir"));
  // Case changes, a trailing space or newline, a prefix and the empty name are each refused, so
  // lookup does no trimming or case folding.
  for (const char* name : {"Home_dir", "HOME_DIR", "home_dir ", "home_di", "home", "", "home_dir\n"})
    EXPECT_FALSE(h.handles(name)) << '"' << name << '"';
}

TEST(Router, HomeDir) {
  Harness h;
  {
    // HOME is returned verbatim, with its space and trailing slash, and an empty HOME is a value
    // rather than an error.
    ScopedEnv env("HOME", "/srv/some where/");
    auto r = h.call("home_dir");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, "/srv/some where/");
  }
  {
    ScopedEnv env("HOME", "");
    auto r = h.call("home_dir");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, "");
  }
  for (std::optional<std::string> bad : {std::optional<std::string>(), std::optional<std::string>("/home/\xff")}) {
    ScopedEnv env("HOME", bad);
    auto r = h.call("home_dir");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kHomeMissing);
  }
}

TEST(Router, EveryCancelAnswersNullAndLooksOnlyInItsRegistry) {
  Harness h;
  // An unknown id is not an error, so each cancel answers null; only a missing scanId fails, with
  // a message that names the field.
  for (const char* name : {"cancel_scan", "cancel_cleanup", "cancel_overview", "cancel_treemap",
                           "cancel_largefiles", "cancel_duplicates", "cancel_projects"}) {
    auto r = h.call(name, R"({"scanId":"never-existed"})");
    ASSERT_TRUE(r.ok) << name;
    EXPECT_TRUE(r.value.is_null()) << name;
    auto missing = h.call(name, "{}");
    EXPECT_FALSE(missing.ok) << name;
    EXPECT_NE(missing.error.find("scanId"), std::string::npos);
  }

  auto common = common_scans().register_flag("overview-1-1");
  auto disk = disk_scans().register_flag("scan-1-1");
  // cancel_scan looks only in disk_scans, so an id held by common_scans stays uncancelled; the
  // reverse holds for cancel_overview below.
  h.call("cancel_scan", R"({"scanId":"overview-1-1"})");
  EXPECT_FALSE(common->load());
  // The five commands on the shared registry reach any of its scans.
  h.call("cancel_treemap", R"({"scanId":"overview-1-1"})");
  EXPECT_TRUE(common->load());
  h.call("cancel_overview", R"({"scanId":"scan-1-1"})");
  EXPECT_FALSE(disk->load());
  // An extra field beside scanId is ignored.
  h.call("cancel_scan", R"({"scanId":"scan-1-1","extra":true})");
  EXPECT_TRUE(disk->load());
  // Unregistering with the same flags leaves both process-wide registries empty for the tests that
  // follow.
  common_scans().unregister_flag("overview-1-1", common);
  disk_scans().unregister_flag("scan-1-1", disk);
}

TEST(CancelRegistry, ReplacedEntryOutlivesTheOlderRun) {
  CancelRegistry reg;
  // Registering an id twice replaces the entry: a cancel reaches only the newer flag, and
  // unregister_flag removes the entry only when given the flag it currently holds.
  auto older = reg.register_flag("id");
  auto newer = reg.register_flag("id");
  reg.cancel("id");
  EXPECT_FALSE(older->load());
  EXPECT_TRUE(newer->load());
  // The older run ends: it must not remove the newer run's entry.
  reg.unregister_flag("id", older);
  EXPECT_TRUE(reg.holds_for_testing("id"));
  reg.unregister_flag("id", newer);
  EXPECT_FALSE(reg.holds_for_testing("id"));
  // A cancel that came before registration is not remembered.
  reg.cancel("later");
  auto later = reg.register_flag("later");
  EXPECT_FALSE(later->load());
}

TEST(ScanTask, DecodesRegistersAndUnregistersBeforeResolving) {
  CancelRegistry reg;
  // The worker checks from inside that its id is registered while it runs. Its failure is passed
  // back unchanged, and the id is gone afterwards, so unregistering happens on failure too; a null
  // force decodes as false.
  ScanCommandShape shape{"scan_largefiles", &reg, "root", true};
  AppHandle app;
  bool ran = false;
  auto worker = [&](const ScanRequest& req, const AppHandle&) {
    ran = true;
    EXPECT_TRUE(reg.holds_for_testing(req.scan_id));
    EXPECT_EQ(req.root, "/r");
    EXPECT_EQ(req.min_bytes, 7u);
    EXPECT_FALSE(req.force);
    return CommandResult::failure("worker failed");
  };
  auto r = run_scan_task(shape, json::parse(R"({"scanId":"large-1","root":"/r","minBytes":7,"force":null})"),
                         app, worker);
  EXPECT_TRUE(ran);
  EXPECT_EQ(r.error, "worker failed");
  EXPECT_FALSE(reg.holds_for_testing("large-1"));

  // A missing scanId, a negative, fractional or quoted minBytes, and a force that is a string or 0
  // are each refused before the worker runs, and nothing is registered for them.
  for (const char* bad : {R"({"root":"/r","minBytes":7})", R"({"scanId":"x","root":"/r","minBytes":-1})",
                          R"({"scanId":"x","root":"/r","minBytes":1.5})", R"({"scanId":"x","root":"/r","minBytes":"5"})",
                          R"({"scanId":"x","root":"/r","minBytes":5,"force":"yes"})",
                          R"({"scanId":"x","root":"/r","minBytes":5,"force":0})"}) {
    ran = false;
    auto e = run_scan_task(shape, json::parse(bad), app, worker);
    EXPECT_FALSE(e.ok) << bad;
    EXPECT_FALSE(ran) << bad;
    EXPECT_FALSE(reg.holds_for_testing("x"));
  }
}

TEST(VolumeInfo, StatvfsFiguresOfTheVolume) {
  ScratchDir dir;
  Harness h;
  // With no root given, HOME's volume is used: the first figure is the total, f_frsize × f_blocks,
  // and the second never exceeds it.
  ScopedEnv env("HOME", dir.path());
  struct statvfs st;
  ASSERT_EQ(statvfs(dir.path().c_str(), &st), 0);
  auto r = h.call("volume_info");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.value.is_array());
  EXPECT_EQ(r.value[0].get<std::uint64_t>(), std::uint64_t(st.f_frsize) * st.f_blocks);
  EXPECT_LE(r.value[1].get<std::uint64_t>(), r.value[0].get<std::uint64_t>());

  // A folder on the same volume gives the same total.
  auto sub = h.call("volume_info", R"({"root":")" + dir.mkdir("a/b") + "\"}");
  EXPECT_EQ(sub.value[0], r.value[0]);
  // A missing path, or one with an embedded NUL, answers [0,0] rather than failing; a root that is
  // not a string does fail.
  auto missing = h.call("volume_info", R"({"root":"/no/such/place"})");
  EXPECT_EQ(to_json_text(missing.value), "[0,0]");
  auto nul = h.call("volume_info", R"({"root":"/tmp\u0000x"})");
  EXPECT_EQ(to_json_text(nul.value), "[0,0]");
  auto bad = h.call("volume_info", R"({"root":5})");
  EXPECT_FALSE(bad.ok);

  // With HOME unset, a call with no root or with a null root fails.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(h.call("volume_info").error, kHomeMissing);
  EXPECT_TRUE(h.call("volume_info", R"({"root":null,"x":1})").ok == false);
}

namespace {

// The harness program's output for the lines of `input`, with HOME set to /h/x; it must exit 0.
std::string run_harness(const std::string& input) {
  // The harness path is a string literal pasted in from the build; the input file is redirected to
  // the program's standard input.
  std::string cmd = "HOME=/h/x '" ORVANE_HARNESS_PATH "' < '" + input + "'";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose returns the wait status, which is 0 only for a normal exit with status 0.
  EXPECT_EQ(pclose(p), 0);
  return out;
}

}  // namespace

TEST(HarnessProgram, JsonLinesInAnswersOut) {
  ScratchDir dir;
  // Four requests: a known command, a wrongly cased name, a cancel with an unknown id, and a line
  // that is not JSON. Each gets its own answer, the last with a null id since none could be read.
  std::string input = dir.write_text("in.jsonl",
                                     "{\"id\":1,\"cmd\":\"home_dir\",\"args\":{}}\n"
                                     "{\"id\":2,\"cmd\":\"Home_dir\"}\n"
                                     "{\"id\":3,\"cmd\":\"cancel_projects\",\"args\":{\"scanId\":\"p\"}}\n"
                                     "not json\n");
  std::string out = run_harness(input);
  EXPECT_NE(out.find("{\"id\":1,\"ok\":true,\"value\":\"/h/x\"}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"id\":2,\"ok\":false,\"error\":"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"id\":3,\"ok\":true,\"value\":null}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"id\":null,\"ok\":false"), std::string::npos) << out;
}

// Arguments nested a million deep are refused before a value is built from them (building,
// copying and destroying one recurse per level); the next line is answered as usual.
TEST(HarnessProgram, RefusesDeepNestingAndGoesOn) {
  ScratchDir dir;
  // Thirty-three arrays already exceed the limit named in the message; all three depths get the
  // same refusal, and the second request is still answered.
  for (std::size_t depth : {std::size_t{33}, std::size_t{50'000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    std::string input = dir.write_text("in.jsonl", "{\"id\":1,\"cmd\":\"home_dir\",\"args\":{\"x\":" + deep + "}}\n" +
                                                       "{\"id\":2,\"cmd\":\"home_dir\",\"args\":{\"x\":[[[1]]]}}\n");
    std::string out = run_harness(input);
    EXPECT_EQ(out,
              "{\"id\":null,\"ok\":false,\"error\":\"invalid request line: nested deeper than 32 levels\"}\n"
              "{\"id\":2,\"ok\":true,\"value\":\"/h/x\"}\n");
  }
}
