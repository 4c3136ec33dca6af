#pragma once
// The rules of the page <-> window bridge that need no web view: what a message from the page must
// look like, which shell calls exist, and the scripts the window runs in the page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace orvane {

struct BridgeMessage {
  std::string key;
  std::string cmd;
  json args;
};

// The message as the bridge script posts it: a JSON text {key, cmd, args}.
Expected<BridgeMessage> parse_bridge_message(std::string_view text);

// Refuses a message unless the view shows the app origin and the key is this launch's. The UI
// process is not told which frame sent a message, so both checks are needed.
std::optional<std::string> refuse_message(const BridgeMessage& message, std::string_view launch_key,
                                          std::string_view view_uri, std::string_view page_origin);

// True when `uri` is a page of `origin` ("app://localhost" holds "app://localhost/index.html").
bool uri_in_origin(std::string_view uri, std::string_view origin);

// Names of the window's own facilities carry this prefix; the rest go to the core's router.
inline constexpr std::string_view kShellPrefix = "shell:";
std::vector<std::string> allowed_shell_calls();

// The script injected before any page script, holding `key` in its closure.
std::string bridge_script(std::string_view key);

// One event as the page's dispatcher takes it: the JSON text ["<event>", <payload>]. A run of them
// reaches the page as one JSON array text, the string argument `kDispatchRunArgument` of the
// function body `kDispatchRunBody`, which answers once the page has applied the run and drawn it.
std::string event_entry(std::string_view event, const json& payload);
inline constexpr const char* kDispatchRunArgument = "run";
inline constexpr const char* kDispatchRunBody = "return window.__orvane && window.__orvane.__dispatchRun(run);";

// The event as entries of at most about `part_bytes` each, so that the page never parses one long
// text in one task: a larger object payload sends the items of its largest array
// field ahead as parts ["<event>", "<field>", [items...]], then itself with that field empty and
// named: ["<event>", <payload>, "<field>"]. The bridge joins the parts back into that field before
// it dispatches the event, so listeners get the payload that was emitted. Any other event is the
// one entry of `event_entry`.
std::vector<std::string> event_entries(std::string_view event, const json& payload, std::size_t part_bytes);
// The page takes a part in 15 to 30 ms and can draw between two parts: a part of 2 MiB (a listing
// of 100,000 entries came in four) held a frame for 60 to 120 ms, and parts of 256 KiB drew so many
// frames between them that such a listing came in up to a second later.
inline constexpr std::size_t kEventPartBytes = 512 << 10;

}  // namespace orvane
