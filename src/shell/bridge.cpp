#include "shell/bridge.h"

#include <atomic>
#include <memory>
#include <string>

#include "shell/bridge_message.h"
#include "shell/shell.h"

namespace orvane {

namespace {

constexpr const char* kHandlerName = "orvane";

// One pending answer of the page. The reply object belongs to the main thread; the result may come
// from any thread and is carried there through the ordered channel.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  // The last reference may be dropped by a worker thread, so the web-view objects are released by
  // the delivery itself, on the main thread.
  ~PendingReply() { release(); }
  void release() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
    reply = nullptr;
    js = nullptr;
  }

  void deliver(const CommandResult& result) {
    if (result.ok) {
      // Sent as JSON text and parsed by the bridge script: numbers and key order arrive as written.
      std::string text = to_json_text(result.value);
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error.c_str());
    }
    release();
  }
};

Responder make_responder(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* js) {
  auto pending = std::make_shared<PendingReply>(reply, js);
  return [&shell, pending](CommandResult result) {
    if (pending->answered.exchange(true)) return;  // exactly once
    shell.post([pending, result = std::move(result)] { pending->deliver(result); });
  };
}

std::string message_text(JSCValue* value) {
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    std::string text = s ? s : "";
    g_free(s);
    return text;
  }
  char* s = jsc_value_to_json(value, 0);
  std::string text = s ? s : "";
  g_free(s);
  return text;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  Responder respond = make_responder(shell, reply, jsc_value_get_context(value));
  auto message = parse_bridge_message(message_text(value));
  if (!message) {
    respond(CommandResult::failure(message.error()));
    return TRUE;
  }
  const char* uri = shell.view() ? webkit_web_view_get_uri(shell.view()) : nullptr;
  if (auto refusal = refuse_message(*message, shell.invocation_key(), uri ? uri : "", shell.context().page_origin)) {
    respond(CommandResult::failure(*refusal));
    return TRUE;
  }
  shell.handle_call(std::move(message->cmd), std::move(message->args), std::move(respond));
  return TRUE;
}

}  // namespace

void install_bridge(Shell& shell, WebKitUserContentManager* manager) {
  // WebKit's script patterns carry no port; the origin check of every message still does.
  std::string origin_pattern = shell.context().page_origin;
  std::size_t host_start = origin_pattern.find("://");
  std::size_t port = origin_pattern.find(':', host_start == std::string::npos ? 0 : host_start + 3);
  if (host_start != std::string::npos && port != std::string::npos) origin_pattern.resize(port);
  origin_pattern += "/*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  std::string source = bridge_script(shell.invocation_key());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  g_signal_connect(manager, "script-message-with-reply-received::orvane", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace orvane
