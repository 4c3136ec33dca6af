#include "common/semver.h"

#include <gtest/gtest.h>

#include "common/minisign_fixture.h"
#include "common/release_description.h"

namespace orvane {
namespace {

int order(const char* a, const char* b) {
  auto va = parse_semver(a), vb = parse_semver(b);
  EXPECT_TRUE(va && vb) << a << " / " << b;
  if (!va || !vb) return 99;
  auto c = compare_semver(*va, *vb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(Semver, Precedence) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.1.0", "1.1.0", 0},
      {"1.1.1", "1.1.0", 1},
      {"1.2.0", "1.1.9", 1},
      {"2.0.0", "1.99.99", 1},
      {"1.10.0", "1.9.0", 1},  // numbers, not text
      {"1.1.0", "1.1.0-rc.1", 1},
      {"1.2.0-rc.1", "1.1.0", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1+build.5", "1.0.0-rc.1", 0},
      {"1.1.0+anything", "1.1.0", 0},
      {"18446744073709551615.0.0", "18446744073709551614.9.9", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(order(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
                           "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
  EXPECT_TRUE(parse_semver("1.2.3-0.a-b.0"));
}

TEST(ReleaseDescription, PicksThisPlatformsEntry) {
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
  EXPECT_EQ(r->signature, sig);

  auto bare = parse_release_description(
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://h/l","signature":"eA=="}}})", "linux-x86_64");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->notes, "");
  EXPECT_FALSE(bare->pub_date);
}

TEST(ReleaseDescription, RefusesIncompleteDescriptions) {
  const char* entry = R"("linux-x86_64":{"url":"https://h/l","signature":"eA=="})";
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
  for (const auto& c : cases) EXPECT_FALSE(parse_release_description(c.text, "linux-x86_64")) << c.what;
}

}  // namespace
}  // namespace orvane
