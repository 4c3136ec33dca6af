/*
 * Tests how a release description in JSON is reduced to the entry for one platform. The version,
 * notes and optional pub_date come from the top level; the url and signature come from the named
 * platform, whose signature is base64 and comes back decoded. Unknown keys such as "extra" and
 * other platforms' entries are ignored. A description that lacks a needed field or gives it the
 * wrong type is refused.
 */
#include "update/release_description.h"

#include <gtest/gtest.h>

#include "update/minisign_fixture.h"

namespace orvane {
namespace {

TEST(ReleaseDescription, PicksThisPlatformsEntry) {
  // Only the base64 round trip of this text is checked here, not whether it verifies, so
  // placeholder signature lines are enough.
  std::string sig = "untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n";
  std::string text = R"({"version":"1.2.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","extra":1,
    "platforms":{"darwin-x86_64":{"url":"https://h/mac","signature":"eA=="},
                 "linux-x86_64":{"url":"https://h/linux","signature":")" + test::to_base64(sig) + R"("}}})";
  auto r = parse_release_description(text, "linux-x86_64");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "1.2.0");
  EXPECT_EQ(r->notes, "Fixes");
  EXPECT_EQ(r->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r->url, "https://h/linux");
  // The signature field comes back as the decoded file text, not as the base64 in the JSON.
  EXPECT_EQ(r->signature, sig);

  auto bare = parse_release_description(
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://h/l","signature":"eA=="}}})", "linux-x86_64");
  ASSERT_TRUE(bare) << bare.error();
  // Without notes, the notes come back empty; without pub_date, pub_date is absent rather than
  // empty.
  EXPECT_EQ(bare->notes, "");
  EXPECT_FALSE(bare->pub_date);
}

TEST(ReleaseDescription, RefusesIncompleteDescriptions) {
  const char* entry = R"("linux-x86_64":{"url":"https://h/l","signature":"eA=="})";
  // Each head brings its own trailing comma, so with("", entry) gives an object holding only
  // "platforms".
  auto with = [&](std::string head, std::string platforms) {
    return "{" + head + R"("platforms":{)" + platforms + "}}";
  };
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "<html>"},
      {"not an object", "[1]"},
      {"no version", with("", entry)},
      {"version not text", with(R"("version":120,)", entry)},
      {"version not semantic", with(R"("version":"v1.2",)", entry)},
      {"notes not text", with(R"("version":"1.2.0","notes":5,)", entry)},
      {"no platforms", R"({"version":"1.2.0"})"},
      {"other platform only", with(R"("version":"1.2.0",)", R"("darwin-x86_64":{"url":"https://h","signature":"eA=="})")},
      {"no url", with(R"("version":"1.2.0",)", R"("linux-x86_64":{"signature":"eA=="})")},
      {"empty url", with(R"("version":"1.2.0",)", R"("linux-x86_64":{"url":"","signature":"eA=="})")},
      {"no signature", with(R"("version":"1.2.0",)", R"("linux-x86_64":{"url":"https://h/l"})")},
      {"signature not base64", with(R"("version":"1.2.0",)", R"("linux-x86_64":{"url":"https://h/l","signature":"%%"})")},
  };
  // Every case is read for linux-x86_64, so "other platform only" fails for lack of a matching
  // entry.
  for (const auto& c : cases) EXPECT_FALSE(parse_release_description(c.text, "linux-x86_64")) << c.what;
}

}  // namespace
}  // namespace orvane
