// Command calls as the page sends them: the message text is read by the window's own parser and
// handed to the router, so that every command's argument decoding sees arbitrary JSON. A call is
// answered exactly once (or not handled, for a name outside the table), an error is one non-empty
// string, and every answer serialises.
//
// The command bodies run too, so the process is first made a place where they cannot touch
// anything: no HOME and no data folder (the removal and history commands fail before they look at
// a path), no search path (no tool starts), and every path argument that decodes as a string
// points at a folder that does not exist (the scans end at their readability check).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "app/router.h"
#include "common/json.h"
#include "fuzz_check.h"
#include "shell/bridge_message.h"

namespace {

constexpr const char* kNowhere = "/nonexistent/orvane-fuzz";

class SerialisingSink : public orvane::EventSink {
 public:
  void emit(std::string_view, const orvane::json& payload) override { (void)orvane::to_json_text(payload); }
};

// Keeps the type of every path argument (so that its decoding is still tested) but not its text.
void defuse_paths(orvane::json& args) {
  if (!args.is_object()) return;
  for (const char* key : {"path", "root"}) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) *it = kNowhere;
  }
  auto paths = args.find("paths");
  if (paths != args.end() && paths->is_array())
    for (auto& p : *paths)
      if (p.is_string()) p = kNowhere;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  setenv("PATH", kNowhere, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = orvane::parse_bridge_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  if (message->cmd.starts_with(orvane::kShellPrefix)) return 0;  // the window's own calls
  defuse_paths(message->args);

  static const orvane::AppHandle app{std::make_shared<SerialisingSink>()};
  auto answers = std::make_shared<int>(0);
  auto answer = std::make_shared<std::promise<orvane::CommandResult>>();
  orvane::CommandCall call{message->cmd, std::move(message->args), [answers, answer](orvane::CommandResult r) {
                             FUZZ_CHECK(++*answers == 1);
                             answer->set_value(std::move(r));
                           }};
  if (!orvane::dispatch_command(app, std::move(call))) {
    FUZZ_CHECK(*answers == 0);
    return 0;
  }
  orvane::CommandResult result = answer->get_future().get();
  if (result.ok)
    (void)orvane::to_json_text(result.value);
  else
    FUZZ_CHECK(!result.error.empty());
  return 0;
}
