// The window's update calls over the core's facility: argument decoding, the answers' and the
// progress events' JSON, and the order of events before the answer.
#include "update/update_calls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/update_install.h"
#include "support/fixture.h"
#include "update/loopback_http.h"
#include "update/minisign_fixture.h"

namespace orvane {
namespace {

// Collects every event a call emits, in order. The sink captures `this`, so the Emitted must
// outlive every call that uses its sink.
struct Emitted {
  std::vector<std::pair<std::string, json>> events;
  UpdateEmit sink() {
    return [this](std::string_view e, const json& p) { events.emplace_back(std::string(e), p); };
  }
};

// A default UpdaterConfig has no endpoint and no key, so updates are disabled.
TEST(UpdateCalls, DisabledUpdatesAnswerNoOfferAndRefuseDownloads) {
  Updater u(UpdaterConfig{});
  Emitted out;
  auto check = run_update_call(u, "shell:update_check", json::object(), out.sink());
  ASSERT_TRUE(check.ok()) << check.error();
  // When updates are disabled, the check answers null (no offer) instead of an error.
  EXPECT_TRUE(check->is_null());
  for (const char* name : {"shell:update_download_install", "shell:update_download", "shell:update_install"}) {
    // Handle 1 was never offered, yet the error is the disabled text, so that refusal comes before
    // any handle lookup.
    auto r = run_update_call(u, name, json{{"handle", 1}}, out.sink());
    EXPECT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "Updates are disabled in this build");
  }
  EXPECT_TRUE(out.events.empty());
}

TEST(UpdateCalls, ProgressAndOfferJson) {
  // When the length is unknown, content_length is written as null rather than left out. Progress
  // carries only chunk_length, and Finished carries neither field.
  EXPECT_EQ(to_json_text(update_progress_json(3, {UpdateProgress::Kind::Started, 1000, 0})),
            R"({"handle":3,"event":"Started","content_length":1000})");
  EXPECT_EQ(to_json_text(update_progress_json(3, {UpdateProgress::Kind::Started, std::nullopt, 0})),
            R"({"handle":3,"event":"Started","content_length":null})");
  EXPECT_EQ(to_json_text(update_progress_json(3, {UpdateProgress::Kind::Progress, std::nullopt, 512})),
            R"({"handle":3,"event":"Progress","chunk_length":512})");
  EXPECT_EQ(to_json_text(update_progress_json(3, {UpdateProgress::Kind::Finished, std::nullopt, 0})),
            R"({"handle":3,"event":"Finished"})");
  EXPECT_TRUE(update_offer_json(std::nullopt).is_null());
  // An absent pub_date is written as null rather than omitted.
  EXPECT_EQ(to_json_text(update_offer_json(AvailableUpdate{2, "1.2.0", "1.1.0", "Notes", std::nullopt})),
            R"({"handle":2,"version":"1.2.0","current_version":"1.1.0","notes":"Notes","pub_date":null})");
}

TEST(UpdateCalls, CheckThenDownloadAndInstallWithEventsBeforeTheAnswer) {
  test::LoopbackHttp server;
  ASSERT_TRUE(server.running());
  test::SigningKey key;
  test::ScratchDir dir;
  std::string exe = dir.write_text("orvane", "old");
  std::string payload(300000, 'n');
  // The registered path is the endpoint template filled for this build and version 1.1.0. The
  // description's url points back to /bin on the same server, and the signature file is embedded
  // as base64. The signed trusted comment names the offered version.
  server.answer("/u/linux/" + std::string(platform::update_arch()) + "/1.1.0/",
                {200, R"({"version":"1.2.0","notes":"N","platforms":{"linux-)" + std::string(platform::update_arch()) +
                          R"(":{"url":")" + server.base() + R"(/bin","signature":")" +
                          test::to_base64(key.signature_file(payload, false, "version:1.2.0")) + R"("}}})"});
  server.answer("/bin", {200, payload});
  UpdaterConfig c;
  c.endpoints = {server.base() + "/u/{{target}}/{{arch}}/{{current_version}}/"};
  c.public_key = key.public_key_setting();
  c.current_version = "1.1.0";
  c.executable = exe;
  // The loopback server speaks plain http, so it is only reachable with this allowance on.
  c.allow_loopback_http = true;
  Updater u(c);
  Emitted out;

  auto check = run_update_call(u, "shell:update_check", json::object(), out.sink());
  ASSERT_TRUE(check.ok()) << check.error();
  ASSERT_TRUE(check->is_object());
  EXPECT_EQ((*check)["version"], "1.2.0");
  std::uint64_t handle = (*check)["handle"].get<std::uint64_t>();

  // Missing, negative, text and fractional handles are all refused with an error that mentions the
  // handle, and none of them emits an event.
  for (json bad : {json::object(), json{{"handle", -1}}, json{{"handle", "1"}}, json{{"handle", 1.5}}}) {
    auto r = run_update_call(u, "shell:update_download_install", bad, out.sink());
    EXPECT_FALSE(r.ok()) << bad.dump();
    EXPECT_NE(r.error().find("handle"), std::string::npos) << r.error();
  }
  EXPECT_TRUE(out.events.empty());

  // All progress events reach the sink before run_update_call returns, so they are checked right
  // after it.
  auto done = run_update_call(u, "shell:update_download_install", json{{"handle", handle}}, out.sink());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->is_null());
  ASSERT_GE(out.events.size(), 3u);
  std::uint64_t received = 0;
  for (const auto& [name, payload_json] : out.events) {
    EXPECT_EQ(name, "shell:update-progress");
    EXPECT_EQ(payload_json["handle"], handle);
    // The Progress chunks must add up to exactly the payload size (300000 bytes).
    if (payload_json["event"] == "Progress") received += payload_json["chunk_length"].get<std::uint64_t>();
  }
  EXPECT_EQ(out.events.front().second["event"], "Started");
  EXPECT_EQ(out.events.front().second["content_length"], payload.size());
  EXPECT_EQ(out.events.back().second["event"], "Finished");
  EXPECT_EQ(received, payload.size());
  // Installation overwrote the scratch executable "old" with the downloaded payload.
  std::ifstream in(exe, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), payload);
}

}  // namespace
}  // namespace orvane
