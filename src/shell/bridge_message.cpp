/*
 * Checks and shapes the text that passes between the page and the window. A posted message is
 * parsed into key, command and arguments. It is then refused unless the view's URI lies under the
 * app origin and the key matches the launch key. bridge_script builds the injected script that
 * posts messages and applies runs of events. event_entries writes one event as run entries,
 * splitting a large array field into parts that this script joins back before dispatching.
 */
#include "shell/bridge_message.h"

#include "common/json_depth.h"
#include "shell/invocation_key.h"

namespace orvane {

Expected<BridgeMessage> parse_bridge_message(std::string_view text) {
  // The depth check runs on the raw text before parsing. A deeply nested message is therefore
  // refused without ever being built.
  if (json_nests_deeper_than(text, kCommandNestingLimit))
    return Failure{"Refused: the message nests deeper than " + std::to_string(kCommandNestingLimit) + " levels"};
  // Parsing does not throw. Malformed text yields a discarded value, which the next line turns
  // into a refusal.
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
  // Missing args become an empty object. Args of any other JSON type are moved in unchecked.
  m.args = args == value.end() ? json::object() : std::move(*args);
  return m;
}

bool uri_in_origin(std::string_view uri, std::string_view origin) {
  return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/';
}

std::optional<std::string> refuse_message(const BridgeMessage& message, std::string_view launch_key,
                                          std::string_view view_uri, std::string_view page_origin) {
  // The origin is checked before the key. A message from another page therefore gets the origin
  // refusal even when its key is right.
  if (!uri_in_origin(view_uri, page_origin)) return "Refused: the message does not come from the app page";
  if (!keys_equal(message.key, launch_key)) return "Refused: the message does not carry this launch's key";
  return std::nullopt;
}

std::vector<std::string> allowed_shell_calls() {
  // A fixed list of twelve names. The four update names are the same ones update_facility
  // registers.
  return {"shell:app_version", "shell:theme",        "shell:open_dialog",
          "shell:message",     "shell:open_url",     "shell:relaunch",
          "shell:exit",        "shell:emit",         "shell:update_check",
          "shell:update_download_install", "shell:update_download", "shell:update_install"};
}

// The key is written into the script as a JSON string literal, so quotes or backslashes in it stay
// inside the string. In a run, an entry of three items whose second item is a string is a part:
// its items are appended to the shared parts list. An entry of three items whose second item is
// the payload closes the event. It stores the gathered parts under the named field and resets the
// list before dispatching.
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
  const all = Promise.all.bind(Promise);
  const frame = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window);
  const unlater = window.clearTimeout.bind(window);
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
    // A run is answered once every listener's work on it is done and the next frame is drawn,
    // and the window sends the next run only then: the page takes events in at its own pace. A run
    // of parts alone (an event too large for one run) is answered at once.
    __dispatchRun(text) {
      const run = parse(text);
      const waits = [];
      let whole = false;
      for (let i = 0; i < run.length; i++) {
        const entry = run[i];
        if (entry.length === 3 && typeof entry[1] === "string") {
          const items = entry[2];
          for (let k = 0; k < items.length; k++) parts[parts.length] = items[k];
          continue;
        }
        const payload = entry[1];
        if (entry.length === 3) {
          payload[entry[2]] = parts;
          parts = [];
        }
        whole = true;
        dispatch(entry[0], payload, waits);
      }
      if (!whole) return undefined;
      return all(waits).then(drawn, drawn);
    },
  };
  // The items of the large event whose parts are arriving, in order.
  let parts = [];
  const drawn = () => new PromiseCtor((resolve) => {
    // A hidden page draws no frames: its run is answered a second later all the same.
    const hidden = later(resolve, 1000);
    frame(() => later(() => { unlater(hidden); resolve(); }, 0));
  });
  const dispatch = (event, payload, waits) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        const done = entry(payload);
        if (done && typeof done.then === "function" && done !== waits[waits.length - 1]) waits[waits.length] = done;
      } catch (e) { console.error(e); }
    }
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
  // The event name is written as a JSON string, so any quotes in it are escaped.
  entry += to_json_text(json(std::string(event)));
  entry += ',';
  entry += to_json_text(payload);
  entry += ']';
  return entry;
}

std::vector<std::string> event_entries(std::string_view event, const json& payload, std::size_t part_bytes) {
  // The largest array field of an object payload is chosen. On a tie, the first one in iteration
  // order is kept, because only a strictly larger size replaces it.
  auto field = payload.end();
  if (payload.is_object())
    for (auto it = payload.begin(); it != payload.end(); ++it)
      if (it->is_array() && (field == payload.end() || it->size() > field->size())) field = it;
  // A non-object payload, an object with no array field, or a largest array of fewer than two
  // items is sent as one entry.
  if (!payload.is_object() || field == payload.end() || field->size() < 2) return {event_entry(event, payload)};

  // The items are written once: into parts when they are large, else back into the whole event.
  std::vector<std::string> items;
  items.reserve(field->size());
  std::size_t bytes = 0;
  for (const auto& item : *field) {
    items.push_back(to_json_text(item));
    // Each item counts its text length plus one for a separator. For example, the items 1, 22 and
    // 333 count 2 + 3 + 4 = 9 bytes.
    bytes += items.back().size() + 1;
  }
  // Under the limit, the item texts just built are dropped and the whole payload is written again
  // by event_entry.
  if (bytes <= part_bytes) return {event_entry(event, payload)};

  const std::string name = to_json_text(json(std::string(event)));
  const std::string key = to_json_text(json(field.key()));
  const std::string head = "[" + name + "," + key + ",[";
  std::vector<std::string> entries;
  std::string part;
  for (auto& text : items) {
    // A part is closed once adding this item and the closing "]]" would pass part_bytes. The check
    // requires the part to be non-empty, so an item larger than the limit still forms a part of
    // its own.
    if (!part.empty() && part.size() + text.size() + 2 > part_bytes) {
      entries.push_back(std::move(part += "]]"));
      part.clear();
    }
    part += part.empty() ? head : ",";
    part += text;
    // Each item's text is released once it is copied into a part, so the items are not held twice.
    std::string().swap(text);
  }
  entries.push_back(std::move(part += "]]"));

  json rest = json::object();
  // The closing entry keeps every other field unchanged and sets the split field to an empty
  // array. The field's name is its third element, which tells the script where to put the parts.
  for (auto it = payload.begin(); it != payload.end(); ++it) rest[it.key()] = it == field ? json::array() : *it;
  entries.push_back("[" + name + "," + to_json_text(rest) + "," + key + "]");
  return entries;
}

}  // namespace orvane
