/*
 * Tests the shared text helpers: lossy and strict UTF-8 handling, system error messages, compact
 * JSON output, and the argument reader's type rules and first-error behaviour.
 */
#include <cerrno>
#include <clocale>

#include <gtest/gtest.h>

#include "common/args.h"
#include "common/json.h"
#include "common/sys_error.h"
#include "common/utf8.h"

using namespace orvane;

TEST(Utf8, LossyReplacesEachMaximalInvalidSubsequence) {
  struct Case { std::string in; std::string out; };
  // R is the replacement sequence; each case shows how many of them an invalid run of bytes turns
  // into.
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xED\x95\x9C", "\xED\x95\x9C"},               // 한
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                                // truncated 3-byte sequence: one replacement
      {"\xE2\x82" "A", R + "A"},
      {"\xF0\x9F\x98", R},                            // truncated 4-byte sequence
      {"\xC0\xAF", R + R},                            // overlong: both bytes invalid
      {"\xED\xA0\x80", R + R + R},                    // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},            // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(Utf8, StrictValidity) {
  EXPECT_TRUE(is_valid_utf8("/home/\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xC1\x81"));
  EXPECT_FALSE(is_valid_utf8("\xED\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
  EXPECT_FALSE(is_valid_utf8("/home/\xFF"));
}

TEST(SystemError, CLocaleTextWithNumber) {
  // Taking the locale from the environment must not change the text: the expected strings are the
  // C-locale messages followed by the errno number.
  std::setlocale(LC_ALL, "");
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(JsonOutput, CompactOrderedMinimalEscapes) {
  json v = json::object();
  v["zeta"] = 1;
  v["alpha"] = "q\"b\\s/\x01\x1f\x7f\t\n\b\f\r\xED\x95\x9C";
  v["list"] = json::array({true, nullptr});
  EXPECT_EQ(to_json_text(v),
            "{\"zeta\":1,\"alpha\":\"q\\\"b\\\\s/\\u0001\\u001f\x7f\\t\\n\\b\\f\\r\xED\x95\x9C\","
            "\"list\":[true,null]}");
}

TEST(Args, U64AcceptsOnlyUnsignedIntegers) {
  struct Case { const char* text; bool ok; unsigned long long value; };
  const Case cases[] = {
      {"0", true, 0},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"-1", false, 0},  {"-0", false, 0},   {"1.5", false, 0},  {"1.0", false, 0},
      {"1e3", false, 0}, {"18446744073709551616", false, 0},      {"\"5\"", false, 0},
      {"true", false, 0}, {"null", false, 0},
  };
  for (const auto& c : cases) {
    // Each text is spliced in as the raw JSON value of minBytes, so quoted, boolean and null forms
    // reach the reader with their own JSON types.
    json args = json::parse(std::string("{\"minBytes\":") + c.text + "}");
    ArgReader in(args, "scan_largefiles");
    auto v = in.u64("minBytes");
    EXPECT_EQ(in.ok(), c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(v, c.value); }
    // A failure message must name both the field and the command the reader was built for.
    if (!c.ok) {
      EXPECT_NE(in.error().find("minBytes"), std::string::npos) << in.error();
      EXPECT_NE(in.error().find("scan_largefiles"), std::string::npos) << in.error();
    }
  }
}

TEST(Args, FirstErrorStopsDecodingAndOptionalNullIsAbsent) {
  json args = json::parse(R"({"root": 5, "force": null, "paths": ["a", 1]})");
  ArgReader in(args, "scan_overview");
  // A null optional field reads as absent and sets no error.
  EXPECT_EQ(in.optional_boolean("force"), std::nullopt);
  EXPECT_TRUE(in.ok());
  // scanId is missing, so this first failure is the one kept; the later wrong-typed root and paths
  // add nothing, as the error's lack of "root" shows.
  in.string("scanId");
  in.string("root");
  in.string_array("paths");
  ASSERT_FALSE(in.ok());
  EXPECT_NE(in.error().find("scanId"), std::string::npos);
  EXPECT_EQ(in.error().find("root"), std::string::npos);

  // An argument value that is not an object fails even a plain field read.
  json not_object = json::parse("[1]");
  ArgReader bad(not_object, "trash_paths");
  bad.string_array("paths");
  EXPECT_FALSE(bad.ok());

  // An array holding a non-string element, and a string where a boolean is wanted, each fail.
  json mixed = json::parse(R"({"paths": ["a", 1], "flag": "yes"})");
  ArgReader a2(mixed, "trash_paths");
  a2.string_array("paths");
  EXPECT_FALSE(a2.ok());
  ArgReader a3(mixed, "docker_prune");
  a3.boolean("flag");
  EXPECT_FALSE(a3.ok());
}
