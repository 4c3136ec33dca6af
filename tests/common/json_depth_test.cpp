/*
 * Checks that json_nests_deeper_than counts only brackets outside strings, where a backslash
 * escapes the next character; stray closing brackets and an unterminated string add no depth, and
 * a million opening brackets are answered at limit 32.
 */
#include <gtest/gtest.h>

#include "common/json_depth.h"

using namespace orvane;

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool deeper;
  } cases[] = {
      {"{}", 1, false},
      {"{}", 0, true},
      {R"({"a":[1,{"b":[]}]})", 4, false},
      {R"({"a":[1,{"b":[]}]})", 3, true},
      {R"([[],[],[]])", 2, false},
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[[", "\\", [[]]])", 2, true},
      {R"(["\\"], [[]])", 2, false},
      {"]]]]][", 1, false},
      {"\"unterminated [[[[", 1, false},
      {std::string(1'000'000, '['), 32, true},
  };
  for (const Case& c : cases) EXPECT_EQ(json_nests_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 40);
}
