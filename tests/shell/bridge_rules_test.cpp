// The bridge's decisions that need no web view: which messages are refused and what the window
// runs in the page.
#include <gtest/gtest.h>

#include <set>

#include "shell/bridge_message.h"
#include "shell/invocation_key.h"

namespace orvane {
namespace {

TEST(InvocationKey, IsLongRandomHex) {
  auto a = make_invocation_key();
  auto b = make_invocation_key();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);  // 256 bits
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

TEST(InvocationKey, ComparesWholeKeys) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"abcd", "abcd", true},
           {"", "", true},
           {"abcd", "abce", false},   // last byte
           {"abcd", "xbcd", false},   // first byte
           {"abcd", "abc", false},    // a prefix is not the key
           {"abc", "abcd", false},
           {"abcd", "", false},
       }) {
    EXPECT_EQ(keys_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(BridgeMessage, ParsesOnlyWellFormedMessages) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"key":"k","cmd":"home_dir","args":{}})", true},
           {R"({"key":"k","cmd":"home_dir"})", true},
           {R"({"cmd":"home_dir","args":{}})", false},
           {R"({"key":5,"cmd":"home_dir"})", false},
           {R"({"key":"k","cmd":null})", false},
           {R"({"key":"k"})", false},
           {R"(["k","home_dir"])", false},
           {R"("text")", false},
           {"not json", false},
           {"", false},
       }) {
    EXPECT_EQ(static_cast<bool>(parse_bridge_message(c.text)), c.ok) << c.text;
  }
  auto m = parse_bridge_message(R"({"key":"k","cmd":"volume_info","args":{"root":"/"}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cmd, "volume_info");
  EXPECT_EQ(m->args, json::parse(R"({"root":"/"})"));
  EXPECT_TRUE(parse_bridge_message(R"({"key":"k","cmd":"x"})")->args.is_object());
}

// A value nested this deep could not even be destroyed without overflowing the stack, so it is
// refused while it is still text; the message as a whole may nest as deep as the limit.
TEST(BridgeMessage, RefusesDeepNestingBeforeBuildingAnything) {
  auto nested = [](std::size_t depth) {
    return R"({"key":"k","cmd":"home_dir","args":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_bridge_message(nested(32)));
  for (std::size_t depth : {std::size_t{33}, std::size_t{50'000}, std::size_t{1'000'000}}) {
    auto m = parse_bridge_message(nested(depth));
    ASSERT_FALSE(m) << depth;
    EXPECT_EQ(m.error(), "Refused: the message nests deeper than 32 levels");
  }
}

TEST(BridgeMessage, RefusesOtherOriginsAndKeys) {
  const std::string origin = "app://localhost";
  BridgeMessage good{"secret", "home_dir", json::object()};
  BridgeMessage wrong_key{"secreT", "home_dir", json::object()};
  struct Case {
    const BridgeMessage* message;
    const char* uri;
    bool refused;
  };
  for (const Case& c : std::initializer_list<Case>{
           {&good, "app://localhost/index.html", false},
           {&good, "app://localhost/", false},
           {&wrong_key, "app://localhost/index.html", true},
           {&good, "app://localhost", true},
           {&good, "app://localhost.evil/index.html", true},
           {&good, "app://localhostx/index.html", true},
           {&good, "http://localhost/index.html", true},
           {&good, "https://example.com/app://localhost/", true},
           {&good, "about:blank", true},
           {&good, "", true},
       }) {
    EXPECT_EQ(refuse_message(*c.message, "secret", c.uri, origin).has_value(), c.refused)
        << c.uri << " key " << c.message->key;
  }
}

TEST(BridgeMessage, ShellCallsAreTheFacilitiesOfTheContract) {
  auto calls = allowed_shell_calls();
  std::set<std::string> names(calls.begin(), calls.end());
  EXPECT_EQ(names.size(), calls.size());
  EXPECT_EQ(names, (std::set<std::string>{"shell:app_version", "shell:theme", "shell:open_dialog", "shell:message",
                                          "shell:open_url", "shell:relaunch", "shell:exit", "shell:emit",
                                          "shell:update_check", "shell:update_download_install",
                                          "shell:update_download", "shell:update_install"}));
}

TEST(BridgeScripts, CarryValuesAsJson) {
  // An event travels as JSON data, never as script: quotes, newlines and what looks like code in a
  // payload stay inside its strings, and the entry parses back to the name and the same value.
  json payload = json::object();
  payload["scan_id"] = "a\"]); alert(1); ([\"";
  payload["line"] = "x\ny\u2028z";
  payload["sizes"] = json::array({0, 18446744073709551615ull});
  std::string entry = event_entry("scan:tick", payload);
  EXPECT_EQ(json::parse(entry), json::array({"scan:tick", payload}));
  EXPECT_EQ(entry.find('\n'), std::string::npos);
  EXPECT_EQ(json::parse(event_entry("scan:done", json(nullptr))), json::array({"scan:done", nullptr}));
  // The body the window calls with the run is constant and names the argument it is given.
  EXPECT_NE(std::string_view(kDispatchRunBody).find(std::string("__dispatchRun(") + kDispatchRunArgument + ")"),
            std::string_view::npos);

  std::string script = bridge_script("0123abcd");
  EXPECT_NE(script.find("__dispatchRun(text)"), std::string::npos);
  EXPECT_NE(script.find(R"(const key = "0123abcd";)"), std::string::npos);
  EXPECT_EQ(script.find("0123abcd"), script.rfind("0123abcd"));  // held once, in the closure
  EXPECT_NE(script.find("messageHandlers.orvane"), std::string::npos);
}

}  // namespace
}  // namespace orvane
