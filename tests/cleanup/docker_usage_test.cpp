/*
 * Tests the docker_usage command against a fake docker on PATH. The checks cover the status
 * (installed, running, message), the parsed sections, and the safe and total reclaimable sums. The
 * version probe decides installed, and the system df query decides running and supplies one JSON
 * object per line. The cases cover a missing or failing probe, and a query that fails, is killed
 * or cannot start. They also cover malformed and unknown lines, saturating sums with output beyond
 * a pipe's capacity, and the real client pointed at a socket that does not exist.
 */
#include <string>

#include <gtest/gtest.h>

#include "cleanup/docker.h"
#include "docker_fake_tool.h"
#include "platform/process.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kDf = {"system", "df", "--format", "{{json .}}"};

json usage(Harness& h) {
  CommandResult r = h.call("docker_usage");
  EXPECT_TRUE(r.ok) << r.error;
  return r.value;
}

// A null message becomes JSON null, as in a running status.
json status(bool installed, bool running, const char* message) {
  return {{"installed", installed}, {"running", running}, {"message", message ? json(message) : json(nullptr)}};
}

}  // namespace

TEST(DockerUsage, NotInstalledWhenTheProbeCannotStartOrFails) {
  FakeTool docker("docker");
  Harness h;
  {
    ScopedEnv path("PATH", docker.empty_bin());
    json v = usage(h);
    EXPECT_EQ(to_json_text(v),
              R"({"status":{"installed":false,"running":false,"message":"Docker가 설치되어 있지 않습니다."},)"
              R"("sections":[],"safe_reclaimable":0,"total_reclaimable":0})");
  }
  // The probe prints normal text but exits 1. The df reply exists only so that its absence from
  // the calls log shows it was never queried.
  docker.on(kVersion, {"Docker version 1\n", "", 1});
  docker.on(kDf, {"{\"Type\":\"Images\"}\n"});
  ScopedEnv path("PATH", docker.bin());
  EXPECT_EQ(usage(h)["status"], status(false, false, "Docker가 설치되어 있지 않습니다."));
  EXPECT_EQ(docker.calls(), std::vector<std::string>{"[--version]"});
}

TEST(DockerUsage, QueryThatDoesNotSucceed) {
  // Non-empty stderr, trimmed, becomes the message. Otherwise a fixed message is used, even when
  // stdout holds valid lines and the failure is an exit code or a signal. An invalid byte in
  // stderr becomes U+FFFD.
  struct Case {
    FakeReply df;
    const char* message;
  } cases[] = {
      {{"", "  Cannot connect to the Docker daemon. Is it running?\n\n", 1},
       "Cannot connect to the Docker daemon. Is it running?"},
      {{"{\"Type\":\"Images\",\"Reclaimable\":\"1GB\"}\n", "", 1}, "Docker 데몬이 응답하지 않습니다."},
      {{"", " \n\t", 125}, "Docker 데몬이 응답하지 않습니다."},
      {{"{\"Type\":\"Images\"}\n", "", 0, 9}, "Docker 데몬이 응답하지 않습니다."},
      {{"", "bad \xff byte\n", 1}, "bad \xEF\xBF\xBD byte"},
  };
  Harness h;
  for (const Case& c : cases) {
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kDf, c.df);
    ScopedEnv path("PATH", docker.bin());
    json v = usage(h);
    EXPECT_EQ(v["status"], status(true, false, c.message));
    EXPECT_EQ(v["sections"], json::array());
    // A failed query yields no sections and zero totals, whatever stdout held.
    EXPECT_EQ(v["total_reclaimable"], 0);
    EXPECT_EQ(docker.calls(), (std::vector<std::string>{"[--version]", "[system][df][--format][{{json .}}]"}));
  }
}

TEST(DockerUsage, QueryThatCannotStartAfterTheProbe) {
  FakeTool docker("docker");
  FakeReply gone{"Docker version 1\n"};
  // The probe succeeds but deletes the tool, so the df query cannot start.
  gone.remove_tool = true;
  docker.on(kVersion, gone);
  ScopedEnv path("PATH", docker.bin());
  Harness h;
  EXPECT_EQ(usage(h)["status"], status(true, false, "docker 실행 실패: No such file or directory (os error 2)"));
}

TEST(DockerUsage, ReadsKnownSectionsLineByLine) {
  std::string out =
      "\n"
      "WARNING: plain text\n"
      R"x({"Type":"Images","TotalCount":"12","Active":"+7","Size":"4.1MB","Reclaimable":"1.5GB (50%)"})x" "\n"
      R"(  {"Type":"Containers","TotalCount":3,"Active":"-1","Size":"2.3kB","Reclaimable":"1kB"}  )" "\r\n"
      R"({"Type":"Networks","TotalCount":"2","Reclaimable":"9GB"})" "\n"
      R"({"Type":7,"Reclaimable":"9GB"})" "\n"
      R"(["Type","Images"])" "\n"
      R"({"Type":"Build Cache","TotalCount":"18446744073709551616","Active":"1 ","Size":"1GB","Reclaimable":"800MB"})" "\n"
      R"({"Type":"Local Volumes","TotalCount":"2","Active":"","Size":5,"Reclaimable":"2GB"})" "\n"
      R"({"Type":"Images","TotalCount":"18446744073709551615","Active":"0","Reclaimable":"0B"})";
  // Blank and plain-text lines, a numeric Type, an array and the Networks type are skipped, and a
  // repeated Images line makes a second section. String counts parse as unsigned: "+7" gives 7,
  // while "-1", "1 ", "" and 2^64 give 0, as do numeric TotalCount 3 and Size 5. Safe is
  // 1500000000 + 1000 = 1500001000. Total adds 800000000 and 2000000000 for 4300001000.
  FakeTool docker("docker");
  docker.on(kVersion, {"Docker version 1\n"});
  docker.on(kDf, {out});
  ScopedEnv path("PATH", docker.bin());
  Harness h;
  EXPECT_EQ(to_json_text(usage(h)),
            R"({"status":{"installed":true,"running":true,"message":null},"sections":[)"
            R"({"key":"images","label":"이미지","count":12,"active":7,"size":4099999,"reclaimable":1500000000,"risky":false},)"
            R"({"key":"containers","label":"컨테이너","count":0,"active":0,"size":2300,"reclaimable":1000,"risky":false},)"
            R"({"key":"build-cache","label":"빌드 캐시","count":0,"active":0,"size":1000000000,"reclaimable":800000000,"risky":false},)"
            R"({"key":"volumes","label":"볼륨","count":2,"active":0,"size":0,"reclaimable":2000000000,"risky":true},)"
            R"({"key":"images","label":"이미지","count":18446744073709551615,"active":0,"size":0,"reclaimable":0,"risky":false}],)"
            R"("safe_reclaimable":1500001000,"total_reclaimable":4300001000})");
}

TEST(DockerUsage, SumsSaturateAndLargeOutputOnBothStreamsIsRead) {
  // Far more than a pipe holds on both streams, stderr written first.
  std::string out;
  // Each line becomes its own section of 1000 B, and their total size passes 1 MiB, as asserted
  // below.
  constexpr int kLines = 30000;
  for (int i = 0; i < kLines; ++i) out += R"({"Type":"Images","TotalCount":"1","Reclaimable":"1000B"})" "\n";
  // Each line is 1.5e19 bytes, so together they overflow uint64 and both sums must clamp at
  // UINT64_MAX.
  out += R"({"Type":"Containers","Reclaimable":"15000000TB"})" "\n";
  out += R"({"Type":"Containers","Reclaimable":"15000000TB"})" "\n";
  ASSERT_GT(out.size(), 1u << 20);
  FakeTool docker("docker");
  docker.on(kVersion, {"Docker version 1\n"});
  docker.on(kDf, {out, std::string(3 << 20, 'w')});
  ScopedEnv path("PATH", docker.bin());
  Harness h;
  json v = usage(h);
  EXPECT_EQ(v["sections"].size(), kLines + 2u);
  EXPECT_EQ(v["safe_reclaimable"], UINT64_MAX);
  EXPECT_EQ(v["total_reclaimable"], UINT64_MAX);
}

// The real client with an engine that is not there: it runs, and its own message reaches the page.
TEST(DockerUsage, RealClientWithoutAnEngine) {
  // Skipped unless a real client starts and its --version succeeds.
  if (!run_process({"docker", "--version"}).succeeded()) GTEST_SKIP() << "no docker client on PATH";
  ScratchDir dir;
  // A socket path in the scratch folder that never exists, so the client fails to connect and its
  // error names this host.
  std::string host = "unix://" + (dir / "missing.sock");
  ScopedEnv docker_host("DOCKER_HOST", host);
  ScopedEnv docker_config("DOCKER_CONFIG", dir / "config");
  // DOCKER_CONTEXT is given no value and DOCKER_CONFIG points into the scratch folder, so only
  // DOCKER_HOST decides where the client connects.
  ScopedEnv docker_context("DOCKER_CONTEXT", std::nullopt);

  Harness h;
  json v = usage(h);
  EXPECT_TRUE(v["status"]["installed"]);
  EXPECT_FALSE(v["status"]["running"]);
  ASSERT_TRUE(v["status"]["message"].is_string());
  std::string message = v["status"]["message"];
  EXPECT_NE(message.find(host), std::string::npos) << message;
  // The message must carry no trailing spaces or newlines.
  EXPECT_EQ(message, message.substr(0, message.find_last_not_of(" \n") + 1));
  EXPECT_EQ(v["sections"], json::array());
}
