/*
 * Tests the docker_prune command through the harness against a fake docker that is the only tool
 * on PATH. Each test records replies for the version probe, the system prune (with or without
 * --volumes) and the builder prune. It then calls the command with boolean flags and compares both
 * the returned ok/reclaimed/message object and the exact sequence of fake calls. The cases cover
 * rejected arguments, a missing or failing client, and a failed main prune that stops before the
 * build cache. They also cover summed and formatted reclaimed space, and output larger than a pipe
 * on both streams.
 */
#include <string>

#include <gtest/gtest.h>

#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kPrune = {"system", "prune", "-a", "-f"};
const std::vector<std::string> kPruneVolumes = {"system", "prune", "-a", "-f", "--volumes"};
const std::vector<std::string> kBuilder = {"builder", "prune", "-a", "-f"};

// For example, (true, false) gives {"includeBuildCache":true,"includeVolumes":false}.
std::string args(bool build_cache, bool volumes) {
  return std::string(R"({"includeBuildCache":)") + (build_cache ? "true" : "false") +
         R"(,"includeVolumes":)" + (volumes ? "true" : "false") + "}";
}

// The command itself must succeed even when pruning fails, because failures are reported inside
// the returned value.
json prune(Harness& h, bool build_cache, bool volumes) {
  CommandResult r = h.call("docker_prune", args(build_cache, volumes));
  EXPECT_TRUE(r.ok) << r.error;
  return r.value;
}

json result(bool ok, std::uint64_t reclaimed, const std::string& message) {
  return {{"ok", ok}, {"reclaimed", reclaimed}, {"message", message}};
}

// Only the trailing "Total reclaimed space:" line carries the size; the lines before it check that
// other output is skipped.
FakeReply reclaimed(const std::string& size) {
  return {"Deleted Images:\nuntagged: x\n\nTotal reclaimed space: " + size + "\n"};
}

}  // namespace

TEST(DockerPrune, ArgumentErrorsRunNothing) {
  FakeTool docker("docker");
  docker.on(kVersion, {"Docker version 1\n"});
  docker.on(kPrune, reclaimed("1GB"));
  ScopedEnv path("PATH", docker.bin());
  Harness h;
  // Each input lacks a key, has a non-boolean value (string, null, 0), or is not an object. All of
  // them must be refused before docker runs, which the empty calls log afterwards proves.
  for (const char* bad : {R"({"includeBuildCache":false})", R"({"includeVolumes":false})",
                          R"({"includeBuildCache":"true","includeVolumes":false})",
                          R"({"includeBuildCache":false,"includeVolumes":null})",
                          R"({"includeBuildCache":false,"includeVolumes":0})", "[]", "null"}) {
    CommandResult r = h.call("docker_prune", bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_FALSE(r.error.empty()) << bad;
  }
  EXPECT_TRUE(docker.calls().empty());
}

TEST(DockerPrune, ClientMissingOrNotStartingOrFailing) {
  Harness h;
  {
    FakeTool docker("docker");
    // With only the empty folder on PATH, the probe cannot start at all.
    ScopedEnv path("PATH", docker.empty_bin());
    EXPECT_EQ(prune(h, true, true), result(false, 0, "Docker가 설치되어 있지 않습니다."));
  }
  {
    FakeTool docker("docker");
    // A probe that exits 2 counts as not installed, and no prune follows.
    docker.on(kVersion, {"", "broken\n", 2});
    ScopedEnv path("PATH", docker.bin());
    EXPECT_EQ(prune(h, false, false), result(false, 0, "Docker가 설치되어 있지 않습니다."));
    EXPECT_EQ(docker.calls(), std::vector<std::string>{"[--version]"});
  }
  {
    FakeTool docker("docker");
    FakeReply gone{"Docker version 1\n"};
    // The probe succeeds but deletes the tool, so the prune cannot start and the spawn error's
    // text is reported.
    gone.remove_tool = true;
    docker.on(kVersion, gone);
    ScopedEnv path("PATH", docker.bin());
    EXPECT_EQ(prune(h, true, false), result(false, 0, "docker 실행 실패: No such file or directory (os error 2)"));
  }
}

// A failed main prune reports its stderr and never goes on to the build cache.
TEST(DockerPrune, FailedMainPrune) {
  struct Case {
    FakeReply main;
    const char* message;
  } cases[] = {
      {{"Total reclaimed space: 1GB\n", "Error response from daemon: a prune operation is already running\n", 1},
       "정리 실패: Error response from daemon: a prune operation is already running"},
      {{"", "", 1}, "정리 실패: "},
      {{"Total reclaimed space: 1GB\n", "killed midway\n", 0, 9}, "정리 실패: killed midway"},
  };
  Harness h;
  for (const Case& c : cases) {
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kPruneVolumes, c.main);
    docker.on(kBuilder, reclaimed("1GB"));
    ScopedEnv path("PATH", docker.bin());
    // A reclaimed-space line on stdout is ignored when the exit is non-zero or a signal (9, with
    // exit code 0). Trimmed stderr follows the prefix, and empty stderr leaves the prefix alone.
    EXPECT_EQ(prune(h, true, true), result(false, 0, c.message));
    EXPECT_EQ(docker.calls(), (std::vector<std::string>{"[--version]", "[system][prune][-a][-f][--volumes]"}));
  }
}

TEST(DockerPrune, Succeeds) {
  // Sizes are decimal: 1GB + 500MB gives 1500000000, shown as 1.5 GB. A failing or killed builder
  // prune keeps the main total and appends a note instead of failing. Two 15000000TB results clamp
  // at UINT64_MAX rather than wrapping.
  struct Case {
    const char* name;
    bool build_cache;
    bool volumes;
    FakeReply main;
    FakeReply builder;
    bool builder_gone_before_start;
    std::uint64_t reclaimed;
    const char* message;
    std::vector<std::string> calls;
  } cases[] = {
      {"plain", false, false, reclaimed("1.25GB"), {}, false, 1250000000, "Docker 정리 완료 — 약 1.2 GB 회수",
       {"[--version]", "[system][prune][-a][-f]"}},
      {"nothing reclaimed line", false, false, {"Deleted Containers:\n"}, {}, false, 0,
       "Docker 정리 완료 — 약 0 B 회수", {"[--version]", "[system][prune][-a][-f]"}},
      {"build cache added", true, false, reclaimed("1GB"), reclaimed("500MB"), false, 1500000000,
       "Docker 정리 완료 — 약 1.5 GB 회수", {"[--version]", "[system][prune][-a][-f]", "[builder][prune][-a][-f]"}},
      {"volumes and a failing build-cache prune", true, true, {"Total reclaimed space: 0B\n"},
       {"Total reclaimed space: 5GB\n", "error\n", 1}, false, 0,
       "Docker 정리 완료 — 약 0 B 회수 (볼륨 포함) · 빌드 캐시 정리 일부 실패",
       {"[--version]", "[system][prune][-a][-f][--volumes]", "[builder][prune][-a][-f]"}},
      {"build-cache prune killed", true, false, reclaimed("2kB"), {"Total reclaimed space: 5GB\n", "", 0, 15}, false,
       2000, "Docker 정리 완료 — 약 2.0 KB 회수 · 빌드 캐시 정리 일부 실패",
       {"[--version]", "[system][prune][-a][-f]", "[builder][prune][-a][-f]"}},
      {"build-cache prune cannot start", true, true, reclaimed("3MB"), {}, true, 3000000,
       "Docker 정리 완료 — 약 3.0 MB 회수 (볼륨 포함) · 빌드 캐시 정리 실행 실패: No such file or directory (os error 2)",
       {"[--version]", "[system][prune][-a][-f][--volumes]"}},
      {"saturating sum", true, false, reclaimed("15000000TB"), reclaimed("15000000TB"), false, UINT64_MAX,
       "Docker 정리 완료 — 약 18446744.1 TB 회수", {"[--version]", "[system][prune][-a][-f]", "[builder][prune][-a][-f]"}},
  };
  Harness h;
  for (const Case& c : cases) {
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    FakeReply main = c.main;
    // The main prune deletes the tool, so the following builder prune cannot start and only the
    // note about its start failure is added.
    main.remove_tool = c.builder_gone_before_start;
    docker.on(c.volumes ? kPruneVolumes : kPrune, main);
    // Recorded even when build_cache is off, so that the calls list proves the builder prune was
    // not run.
    docker.on(kBuilder, c.builder);
    ScopedEnv path("PATH", docker.bin());
    EXPECT_EQ(prune(h, c.build_cache, c.volumes), result(true, c.reclaimed, c.message)) << c.name;
    EXPECT_EQ(docker.calls(), c.calls) << c.name;
  }
}

TEST(DockerPrune, ReadsLargeOutputOnBothStreams) {
  std::string out;
  while (out.size() < (2u << 20)) out += "deleted: sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n";
  out += "\nTotal reclaimed space: 42.5MB\n";
  FakeTool docker("docker");
  docker.on(kVersion, {"Docker version 1\n"});
  docker.on(kPrune, {out, std::string(2u << 20, 'w')});
  ScopedEnv path("PATH", docker.bin());
  Harness h;
  // 42.5MB parses to 42500000 and is formatted back as 42.5 MB.
  EXPECT_EQ(prune(h, false, false), result(true, 42500000, "Docker 정리 완료 — 약 42.5 MB 회수"));
}
