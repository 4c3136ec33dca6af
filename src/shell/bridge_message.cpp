#include "shell/bridge_message.h"

#include "common/json_depth.h"
#include "shell/invocation_key.h"

namespace orvane {

Expected<BridgeMessage> parse_bridge_message(std::string_view text) {
  if (json_nests_deeper_than(text, kCommandNestingLimit))
    return Failure{"Refused: the message nests deeper than " + std::to_string(kCommandNestingLimit) + " levels"};
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Failure{"Refused: the message is not a JSON object"};
  auto key = value.find("key");
  auto cmd = value.find("cmd");
  if (key == value.end() || !key->is_string()) return Failure{"Refused: the message carries no key"};
  if (cmd == value.end() || !cmd->is_string()) return Failure{"Refused: the message names no command"};
  BridgeMessage m;
  m.key = key->get<std::string>();
  m.cmd = cmd->get<std::string>();
  auto args = value.find("args");
  m.args = args == value.end() ? json::object() : std::move(*args);
  return m;
}

bool uri_in_origin(std::string_view uri, std::string_view origin) {
  return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/';
}

std::optional<std::string> refuse_message(const BridgeMessage& message, std::string_view launch_key,
                                          std::string_view view_uri, std::string_view page_origin) {
  if (!uri_in_origin(view_uri, page_origin)) return "Refused: the message does not come from the app page";
  if (!keys_equal(message.key, launch_key)) return "Refused: the message does not carry this launch's key";
  return std::nullopt;
}

std::vector<std::string> allowed_shell_calls() {
  return {"shell:app_version", "shell:theme",        "shell:open_dialog",
          "shell:message",     "shell:open_url",     "shell:relaunch",
          "shell:exit",        "shell:emit",         "shell:update_check",
          "shell:update_download_install", "shell:update_download", "shell:update_install"};
}

std::string bridge_script(std::string_view key) {
  // Everything the page could later replace (postMessage, JSON, Map) is taken before it runs, and
  // the key never leaves this closure. The message that carries it has no prototype: serialising
  // an ordinary object would hand it to a toJSON the page put on Object.prototype.
  std::string script = R"JS((() => {
  "use strict";
  const key = )JS" + to_json_text(json(std::string(key))) + R"JS(;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const ErrorCtor = Error;
  const PromiseCtor = Promise;
  const listeners = new Map();
  const api = {
    invoke(cmd, args) {
      let text;
      try {
        const name = String(cmd);
        text = stringify({ __proto__: null, key, cmd: name, args: args === undefined ? { __proto__: null } : args });
      } catch (e) {
        return PromiseCtor.reject(new ErrorCtor("invalid arguments: " + String(e && e.message)));
      }
      return post(text).then((answer) => parse(answer));
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) { set = new Set(); listeners.set(name, set); }
      const entry = (payload) => handler(payload);
      set.add(entry);
      return PromiseCtor.resolve(() => { set.delete(entry); });
    },
    __dispatchRun(text) {
      const run = parse(text);
      for (let i = 0; i < run.length; i++) api.__dispatch(run[i][0], run[i][1]);
    },
    __dispatch(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry(payload); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, "__orvane", {
    value: Object.freeze(api), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  return script;
}

std::string event_entry(std::string_view event, const json& payload) {
  std::string entry = "[";
  entry += to_json_text(json(std::string(event)));
  entry += ',';
  entry += to_json_text(payload);
  entry += ']';
  return entry;
}

}  // namespace orvane
