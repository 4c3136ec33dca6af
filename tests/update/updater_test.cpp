/*
 * Tests the updater end to end against a LoopbackHttp server: filling request URLs from the
 * endpoint template, deciding which URLs may be fetched, checking for a newer signed release, and
 * downloading, verifying and installing it over a scratch executable. UpdateSetup combines a
 * server, a fresh signing key and a scratch folder, and yields a matching UpdaterConfig. Recorder
 * keeps every progress report. The install tests check that a failure leaves the executable
 * unchanged with no other file beside it, and that offer handles are tied to checks and expire
 * when used or replaced.
 */
#include "update/updater.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/http_fetch.h"
#include "platform/update_install.h"
#include "support/fixture.h"
#include "update/loopback_http.h"
#include "update/minisign_fixture.h"

namespace orvane {
namespace {

using test::CannedAnswer;
using test::LoopbackHttp;
using test::ScratchDir;
using test::SigningKey;

const std::string kTemplatePath = "/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lists a folder without "." and "..", so the tests can require that only the executable is left
// after an install attempt.
std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A server with one release on offer, an executable to replace, and the updater pointed at both.
struct UpdateSetup {
  LoopbackHttp server;
  SigningKey key;
  ScratchDir dir;
  // Members are initialized in declaration order, so `dir` exists before write_text creates
  // bin/orvane inside it.
  std::string executable = dir.write_text("bin/orvane", "old program");
  // The path the updater should request: the template filled with linux, this build's architecture
  // and version 1.1.0.
  std::string request_path = "/products/orvane/updater/linux/" + std::string(platform::update_arch()) + "/1.1.0/";
  std::string payload = std::string(700000, 'N') + "new program";

  // A distinct mode, so the install test can see whether the old file's permissions carry over.
  UpdateSetup() { chmod(executable.c_str(), 0750); }

  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoints = {server.base() + kTemplatePath};
    c.public_key = key.public_key_setting();
    c.current_version = "1.1.0";
    c.executable = executable;
    c.allow_loopback_http = true;
    return c;
  }
  std::string description(const std::string& version, const std::string& signature_file,
                          const std::string& url_path = "/download/orvane") const {
    return R"({"version":")" + version + R"(","notes":"Faster scans","pub_date":"2026-12-01T10:00:00Z",)" +
           R"("platforms":{"linux-)" + std::string(platform::update_arch()) + R"(":{"url":")" + server.base() + url_path +
           R"(","signature":")" + test::to_base64(signature_file) + R"("}}})";
  }
  // A signature of `bytes` whose trusted comment binds it to `version`, as releases are signed.
  std::string signed_for(const std::string& version, std::string_view bytes, bool prehash = true) const {
    // The trusted comment places "version:" after a tab, the layout the version tests count as
    // binding.
    return key.signature_file(bytes, prehash, "timestamp:1765000000\tversion:" + version);
  }
  // Offers `version` with a valid signature of `payload`, served with or without its length.
  void offer(const std::string& version, bool send_length = true) {
    // Offering takes two answers: the description at the check path and the payload at the
    // download path it names.
    server.answer(request_path, {200, description(version, signed_for(version, payload))});
    server.answer("/download/orvane", {200, payload, send_length});
  }
};

struct Recorder {
  std::vector<UpdateProgress> reports;
  UpdateProgressSink sink() {
    return [this](const UpdateProgress& p) { reports.push_back(p); };
  }
  std::uint64_t received() const {
    std::uint64_t n = 0;
    // The sum covers every report, so it equals the bytes received only when Started and Finished
    // carry no chunk length.
    for (const auto& r : reports) n += r.chunk_length;
    return n;
  }
};

void expect_report_order(const Recorder& r) {
  // At least Started and Finished must be present. Every report between them must be a Progress
  // with a non-empty chunk.
  ASSERT_GE(r.reports.size(), 2u);
  EXPECT_EQ(r.reports.front().kind, UpdateProgress::Kind::Started);
  EXPECT_EQ(r.reports.back().kind, UpdateProgress::Kind::Finished);
  for (std::size_t i = 1; i + 1 < r.reports.size(); ++i) {
    EXPECT_EQ(r.reports[i].kind, UpdateProgress::Kind::Progress);
    EXPECT_GT(r.reports[i].chunk_length, 0u);
  }
}

TEST(UpdateUrl, FillsTheTemplateForThisBuild) {
  EXPECT_EQ(update_request_url("https://u.example/p/{{target}}/{{arch}}/{{current_version}}/", platform::update_target(),
                               platform::update_arch(), "1.1.0"),
            "https://u.example/p/linux/" + std::string(platform::update_arch()) + "/1.1.0/");
  // Guards against a build whose architecture was not detected, which would send requests to an
  // "unknown" path.
  EXPECT_NE(platform::update_arch(), "unknown");
  EXPECT_EQ(update_request_url("https://u.example/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/",
                               "darwin", "x86_64", "1.1.0"),
            "https://u.example/products/orvane/updater/darwin/x86_64/1.1.0/");
}

TEST(UpdateUrl, OnlyHttpsUnlessTheLoopbackAllowanceIsOn) {
  struct Case {
    const char* url;
    bool plain, loopback;
  } cases[] = {
      {"https://u.example/x", true, true},
      {"HTTPS://u.example/x", true, true},
      {"http://u.example/x", false, false},
      {"http://127.0.0.1:8080/x", false, true},
      {"http://localhost:8080/x", false, false},
      {"http://127.0.0.2/x", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://u.example/x", false, false},
      {"u.example/x", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch_url_allowed(c.url, false), c.plain) << c.url;
    EXPECT_EQ(fetch_url_allowed(c.url, true), c.loopback) << c.url << " (loopback allowed)";
  }
}

TEST(UpdateCheck, DisabledWithoutEndpointOrKeyAnswersNothingQuietly) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("9.0.0");
  for (int which = 0; which < 2; ++which) {
    auto c = s.config();
    (which == 0 ? c.endpoints.clear() : c.public_key.clear());
    Updater u(c);
    EXPECT_FALSE(u.enabled());
    auto r = u.check();
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
  }
  // Neither disabled updater sent a request, even though an offer was waiting.
  EXPECT_TRUE(s.server.requests().empty());
}

TEST(UpdateCheck, OffersOnlyANewerVersion) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"1.2.0", true}, {"1.1.1", true}, {"1.1.0", false}, {"1.0.9", false}, {"1.1.0-rc.1", false},
               {"1.1.1-rc.1", true}};
  for (const auto& c : cases) {
    // Each case replaces the registered answer and checks with a new Updater, so no offer carries
    // over.
    s.offer(c.version);
    Updater u(s.config());
    auto r = u.check();
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->has_value(), c.offered) << c.version;
    if (c.offered) {
      EXPECT_EQ((*r)->version, c.version);
      EXPECT_EQ((*r)->current_version, "1.1.0");
      EXPECT_EQ((*r)->notes, "Faster scans");
      EXPECT_EQ((*r)->pub_date, "2026-12-01T10:00:00Z");
    }
  }
  for (const auto& path : s.server.requests()) EXPECT_EQ(path, s.request_path);
}

TEST(UpdateCheck, NoContentMeansNoUpdate) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  // An answer of 204 with no body means there is no update; it is not an error.
  s.server.answer(s.request_path, {204, ""});
  auto r = Updater(s.config()).check();
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
}

TEST(UpdateCheck, FailuresAreErrorsNotOffers) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  struct Case {
    const char* what;
    CannedAnswer answer;
    std::string expected;
  } cases[] = {
      {"server error", {500, "oops"}, "HTTP 500"},
      {"not found", {404, ""}, "HTTP 404"},
      {"not JSON", {200, "<html>"}, "not a JSON object"},
      {"download not https", {200, ""}, "not https"},
  };
  // A release whose download leaves the loopback allowance's single host.
  cases[3].answer.body = std::string(R"({"version":"2.0.0","platforms":{"linux-)") + std::string(platform::update_arch()) +
                         R"(":{"url":"http://updates.example/orvane","signature":"eA=="}}})";
  // Each refusal's error must contain the expected text: the HTTP status, the JSON complaint, or
  // the scheme complaint for a download url outside the allowance.
  for (const auto& c : cases) {
    s.server.answer(s.request_path, c.answer);
    auto r = Updater(s.config()).check();
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << c.what << ": " << r.error();
  }

  auto bad_key = s.config();
  // A base64 text that is not a key file: the check fails instead of going ahead without a key.
  bad_key.public_key = "bm90IGEga2V5";
  EXPECT_FALSE(Updater(bad_key).check());

  // Without the allowance the loopback server is refused before any request.
  s.offer("2.0.0");
  auto strict = s.config();
  strict.allow_loopback_http = false;
  std::size_t before = s.server.requests().size();
  auto r = Updater(strict).check();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("only https"), std::string::npos) << r.error();
  // The unchanged request count shows the refusal came before any connection was made.
  EXPECT_EQ(s.server.requests().size(), before);
}

TEST(UpdateCheck, TriesTheNextEndpointWhenOneFails) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("2.0.0");
  auto c = s.config();
  // The first endpoint's path has no registered answer and gets 404, so the offer can only come
  // from the second endpoint.
  c.endpoints.insert(c.endpoints.begin(), s.server.base() + "/gone/{{current_version}}/");
  auto r = Updater(c).check();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->version, "2.0.0");
}

TEST(UpdateInstall, ReplacesTheExecutableWithTheVerifiedDownload) {
  // Both framings must install: with Content-Length, and with a body that runs until the
  // connection closes.
  for (bool send_length : {true, false}) {
    UpdateSetup s;
    ASSERT_TRUE(s.server.running());
    s.offer("2.0.0", send_length);
    Updater u(s.config());
    auto offer = u.check();
    ASSERT_TRUE(offer && *offer);
    Recorder progress;
    auto done = u.download_and_install((*offer)->handle, progress.sink());
    ASSERT_TRUE(done) << done.error();

    expect_report_order(progress);
    if (send_length)
      EXPECT_EQ(progress.reports.front().content_length, s.payload.size());
    else
      EXPECT_FALSE(progress.reports.front().content_length);
    EXPECT_EQ(progress.received(), s.payload.size());

    EXPECT_EQ(read_file(s.executable), s.payload);
    struct stat st {};
    ASSERT_EQ(stat(s.executable.c_str(), &st), 0);
    // The mode 0750 set on the old file must survive the replacement.
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "the old file's permissions";
    // No temporary download or backup is left beside the executable.
    EXPECT_EQ(folder_names(s.dir / "bin"), std::vector<std::string>{"orvane"}) << "no temporary file left";
    // The installed offer is gone; it cannot be installed twice.
    EXPECT_FALSE(u.install((*offer)->handle));
  }
}

TEST(UpdateInstall, DownloadThenInstallAsTwoSteps) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("2.0.0");
  Updater u(s.config());
  auto offer = u.check();
  ASSERT_TRUE(offer && *offer);
  std::uint64_t h = (*offer)->handle;
  // Installing a handle that was offered but not yet downloaded is refused with "not been
  // downloaded".
  auto early = u.install(h);
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().find("not been downloaded"), std::string::npos) << early.error();

  Recorder progress;
  auto got = u.download(h, progress.sink());
  ASSERT_TRUE(got) << got.error();
  expect_report_order(progress);
  // The download was verified and kept, but the executable is unchanged until install() runs.
  EXPECT_EQ(read_file(s.executable), "old program") << "a download alone installs nothing";
  auto installed = u.install(h);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(s.executable), s.payload);
}

TEST(UpdateInstall, NothingIsInstalledUnlessTheSignatureVerifies) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  SigningKey other;
  // Same id but a different key pair, so only the signature check can refuse it.
  other.key_id = s.key.key_id;  // same id, other key
  std::string tampered = s.payload;
  tampered[10] = 'X';
  struct Case {
    const char* what;
    std::string signature_file;
    std::string served;
  } cases[] = {
      {"tampered download", s.signed_for("2.0.0", s.payload, false), tampered},
      {"tampered download, prehashed", s.signed_for("2.0.0", s.payload), tampered},
      {"signed by another key", other.signature_file(s.payload, false, "version:2.0.0"), s.payload},
      {"signature of other bytes", s.signed_for("2.0.0", "something else", false), s.payload},
  };
  // Each case needs a fresh check, because the description carrying its signature is re-registered
  // first.
  for (const auto& c : cases) {
    s.server.answer(s.request_path, {200, s.description("2.0.0", c.signature_file)});
    s.server.answer("/download/orvane", {200, c.served});
    Updater u(s.config());
    auto offer = u.check();
    ASSERT_TRUE(offer && *offer) << c.what;
    // No progress sink is passed (nullptr); the call still downloads, verifies and reports the
    // refusal.
    auto r = u.download_and_install((*offer)->handle, nullptr);
    EXPECT_FALSE(r) << c.what;
    EXPECT_EQ(read_file(s.executable), "old program") << c.what;
    EXPECT_EQ(folder_names(s.dir / "bin"), std::vector<std::string>{"orvane"}) << c.what;
    // A refused download leaves nothing stored for a later install to use.
    EXPECT_FALSE(u.install((*offer)->handle)) << c.what << ": nothing verified to install";
  }
}

// Each row gives the signed trusted comment and whether the install succeeds. "version:2.0.0" must
// appear as a whole token, separated by a tab or a space, and match the offered version exactly. A
// different or partial version, a missing version token, a prefix such as "x", or a space after
// the colon are all refused.
TEST(UpdateInstall, TheSignatureMustNameTheOfferedVersion) {
  // An older build keeps its valid signature; only the version in the signed trusted comment
  // tells it from the newer one the server claims to offer.
  struct Case {
    std::string trusted;
    bool installed;
  } cases[] = {
      {"timestamp:1765000000\tversion:2.0.0", true},
      {"version:2.0.0", true},
      {"timestamp:1765000000 version:2.0.0 file:orvane", true},
      {"version:1.0.0", false},
      {"timestamp:1765000000\tfile:orvane", false},
      {"version:2.0.0-rc.1", false},
      {"version:2.0", false},
      {"xversion:2.0.0", false},
      {"version: 2.0.0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    UpdateSetup s;
    ASSERT_TRUE(s.server.running());
    s.server.answer(s.request_path, {200, s.description("2.0.0", s.key.signature_file(s.payload, true, c.trusted))});
    s.server.answer("/download/orvane", {200, s.payload});
    Updater u(s.config());
    auto offer = u.check();
    ASSERT_TRUE(offer && *offer) << c.trusted;
    auto r = u.download_and_install((*offer)->handle, nullptr);
    EXPECT_EQ(static_cast<bool>(r), c.installed) << c.trusted;
    if (c.installed) {
      EXPECT_EQ(read_file(s.executable), s.payload) << c.trusted;
    } else {
      // Every refusal names the offered version and leaves the folder exactly as it was.
      EXPECT_NE(r.error().find("not for version 2.0.0"), std::string::npos) << c.trusted << ": " << r.error();
      EXPECT_EQ(read_file(s.executable), "old program") << c.trusted;
      EXPECT_EQ(folder_names(s.dir / "bin"), std::vector<std::string>{"orvane"}) << c.trusted;
    }
  }
}

TEST(UpdateInstall, FailedDownloadsLeaveTheProgramAlone) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("2.0.0");
  // The description is still served, but its download answers 404.
  s.server.answer("/download/orvane", {404, "gone"});
  Updater u(s.config());
  auto offer = u.check();
  ASSERT_TRUE(offer && *offer);
  auto r = u.download_and_install((*offer)->handle, nullptr);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("HTTP 404"), std::string::npos) << r.error();

  // The offer survives a failed attempt, so that a retry works once the server is fixed.
  s.offer("2.0.0");
  // The same handle is reused after the download path answers again, showing a failed attempt
  // keeps the offer.
  auto retry = u.download_and_install((*offer)->handle, nullptr);
  EXPECT_TRUE(retry) << retry.error();

  // A download larger than the limit is cut off.
  UpdateSetup big;
  ASSERT_TRUE(big.server.running());
  for (bool send_length : {true, false}) {
    big.offer("2.0.0", send_length);
    auto c = big.config();
    // The payload is over 700000 bytes and the limit is 1000. Both framings are refused with an
    // error naming the limit, and the old program stays in place.
    c.max_download_bytes = 1000;
    Updater limited(c);
    auto o = limited.check();
    ASSERT_TRUE(o && *o);
    auto cut = limited.download_and_install((*o)->handle, nullptr);
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().find("larger than 1000 bytes"), std::string::npos) << cut.error();
    EXPECT_EQ(read_file(big.executable), "old program");
  }
}

TEST(UpdateInstall, RefusesAnUnwritableFolderBeforeDownloading) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("2.0.0");
  auto c = s.config();
  // The folder of this path does not exist, so it cannot be written to.
  c.executable = s.dir / "missing/orvane";
  Updater u(c);
  auto offer = u.check();
  ASSERT_TRUE(offer && *offer);
  auto r = u.download_and_install((*offer)->handle, nullptr);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("is not writable"), std::string::npos) << r.error();
  // No request reached the download path, so the writability check ran before the download.
  for (const auto& path : s.server.requests()) EXPECT_NE(path, "/download/orvane");

  // The platform replacement itself also fails when the target folder is missing.
  EXPECT_FALSE(platform::replace_executable(s.dir / "missing/orvane", "x"));
}

TEST(UpdateInstall, ANewCheckReleasesTheEarlierOffer) {
  UpdateSetup s;
  ASSERT_TRUE(s.server.running());
  s.offer("2.0.0");
  Updater u(s.config());
  auto first = u.check();
  auto second = u.check();
  ASSERT_TRUE(first && *first && second && *second);
  // Each check issues a new handle, and the later check makes the earlier handle stale.
  EXPECT_NE((*first)->handle, (*second)->handle);
  auto stale = u.download_and_install((*first)->handle, nullptr);
  ASSERT_FALSE(stale);
  // The stale handle is refused as "no pending update", while the newer handle still installs.
  EXPECT_NE(stale.error().find("no pending update"), std::string::npos) << stale.error();
  EXPECT_TRUE(u.download_and_install((*second)->handle, nullptr));
}

}  // namespace
}  // namespace orvane
