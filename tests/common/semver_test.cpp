/*
 * Checks the semantic-version parser and comparer: ordered pairs are compared in both directions,
 * and two lists of strings must be refused or accepted by the parser.
 */
#include "common/semver.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Reduces compare_semver's result to -1, 0 or 1 so each case states only the sign; a failed parse
// marks the test failed and returns 99, which matches no expected value.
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
    // Each pair is also checked swapped, so the ordering must be antisymmetric; equal cases, such
    // as those differing only in build metadata, expect 0 both ways.
    EXPECT_EQ(order(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  // Each text breaks one rule, such as a leading zero, an empty or missing identifier, surrounding
  // space, a stray prefix, or a major one past the 64-bit maximum.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
                           "18446744073709551616.0.0", "1..0", "1.1.0.1"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
  for (const char* text : {"1.2.3-0.a-b.0", "0.0.0", "10.20.30"}) EXPECT_TRUE(parse_semver(text)) << text;
}

}  // namespace
}  // namespace orvane
