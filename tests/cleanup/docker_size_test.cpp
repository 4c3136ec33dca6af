#include "cleanup/docker_size.h"

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Switches the process to a locale whose decimal separator is a comma for its lifetime: one that
// is installed, or else one that localedef makes in a scratch folder, found through LOCPATH. Says
// why when neither can be had.
class CommaLocale {
 public:
  CommaLocale() : old_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
      if (std::setlocale(LC_ALL, name)) return;
    auto made = run_process({"localedef", "-i", "de_DE", "-f", "UTF-8", dir_ / "de_DE.UTF-8"});
    if (!made.succeeded()) {
      why_ = "no locale with a decimal comma is installed, and localedef could not make one (Debian package "
             "locales): " + (made.started ? made.err : "localedef did not start");
      return;
    }
    locpath_.emplace("LOCPATH", dir_.path());
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) why_ = "the locale localedef made cannot be loaded";
  }
  ~CommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }

  // Empty once the locale is in force.
  const std::string& why() const { return why_; }

 private:
  std::string old_;
  ScratchDir dir_;
  std::optional<ScopedEnv> locpath_;
  std::string why_;
};

}  // namespace

TEST(DockerSize, ParsesWhatTheClientPrints) {
  const std::string many_nines(400, '9');
  const std::string tiny = "0." + std::string(400, '0') + "1GB";
  struct Case {
    std::string text;
    std::uint64_t bytes;
  } cases[] = {
      {"1.5GB (50%)", 1500000000},
      {"2.3kB", 2300},
      {"4.1MB", 4099999},  // the double product lies just below 4100000
      {"1.1GiB", 1181116006},
      {"0B", 0},
      {"12 MB", 12000000},
      {"  7 kb  ", 7000},
      {"3.5 TiB", 3848290697216},
      {"1tb", 1000000000000},
      {"512", 512},            // no unit: bytes
      {"1.9 XB", 1},           // unknown unit: bytes, truncated
      {"3µB", 3},              // a non-ASCII letter starts the unit too
      {"1e3B", 1},             // a letter ends the number, so there is no exponent
      {"+2kB", 2000},
      {".5kB", 500},
      {"5.kB", 5000},
      {"-5MB", 0},
      {"-0B", 0},
      {"1.5.3GB", 0},
      {"1,5GB", 0},
      {"++1kB", 0},
      {".", 0},
      {"GB", 0},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"(5GB)", 0},
      {"NaN", 0},
      {"inf", 0},
      {"20000000TB", UINT64_MAX},
      {"18446744073709551615B", UINT64_MAX},  // rounds up to 2^64 as a double
      {"18446744073709549568", 18446744073709549568ull},
      {many_nines + "B", UINT64_MAX},
      {"-" + many_nines + "B", 0},
      {tiny, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_docker_size(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(DockerSize, FindsTheReclaimedSpaceLine) {
  struct Case {
    const char* output;
    std::uint64_t bytes;
  } cases[] = {
      {"Deleted Images:\nuntagged: a\n\nTotal reclaimed space: 1.25GB\n", 1250000000},
      {"Total reclaimed space: 3kB\r\n", 3000},
      {"Total reclaimed space: 1kB\nTotal reclaimed space: 9kB\n", 1000},
      {"reclaimed space: 5MB reclaimed space: 7MB", 5000000},
      {"reclaimed space: 5MB and more", 5},  // "MB and more" is no unit it knows
      {"Total Reclaimed Space: 5MB\n", 0},
      {"Total reclaimed space:\n", 0},
      {"nothing to see\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_reclaimed_space(c.output), c.bytes) << c.output;
}

TEST(DockerSize, FormatsInDecimalUnitsWhateverTheLocale) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {1250, "1.2 KB"},  // an exact tie goes to the even digit
      {1350, "1.4 KB"},  // 1.35 is stored a little above the tie
      {999950, "1000.0 KB"},
      {1000000, "1.0 MB"},
      {1500000000, "1.5 GB"},
      {1000000000000, "1.0 TB"},
      {1000000000000000, "1000.0 TB"},
      {UINT64_MAX, "18446744.1 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_decimal_size(c.bytes), c.text) << c.bytes << " in the C locale";
  CommaLocale comma;
  if (!comma.why().empty()) GTEST_SKIP() << comma.why() << "; checked in the C locale only";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (const Case& c : cases) EXPECT_EQ(format_decimal_size(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(parse_docker_size("1.5GB"), 1500000000u);
}
