#pragma once
// The web-view application shell: one GtkApplication, one window with one web view, the bridge to
// the page, and the facilities the page may call.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "shell/app_context.h"
#include "shell/page_channel.h"

namespace orvane {

class Shell;

// A call of the page to one of the shell's own facilities ("shell:open_url"). Runs on the main
// thread and answers through `respond`, at once or later.
using ShellCall = std::function<void(Shell& shell, const json& args, Responder respond)>;

struct Facility {
  std::string name;
  std::vector<std::pair<std::string, ShellCall>> calls;
  std::function<void(Shell&)> install;  // connects the facility to the running application
};

// Every command call of the page that is not a shell call; answers whether it was handled.
using InvokeHandler = std::function<bool(const AppHandle& app, CommandCall call)>;

class ShellBuilder {
 public:
  ShellBuilder();
  ShellBuilder& facility(Facility facility);
  ShellBuilder& invoke_handler(InvokeHandler handler);
  // Ends the process with a message on standard error when the application cannot be built.
  Shell& build(AppContext context);

 private:
  std::vector<Facility> facilities_;
  InvokeHandler invoke_;
};

class Shell {
 public:
  // Runs the event loop; returns the process's exit status.
  int run(int argc, char** argv);

  const AppContext& context() const { return context_; }
  GtkApplication* application() const { return app_; }
  // The window with that label, when it exists and carries a web view.
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* view() const { return view_; }

  // From any thread: delivers the event to the page's listeners, after everything queued before.
  // Never waits for the page.
  void emit(std::string_view event, const json& payload);

  // A message from the page that passed the bridge's checks (main thread).
  void handle_call(std::string name, json args, Responder respond);
  // Runs `delivery` on the main thread after everything queued before it (any thread).
  void post(PageChannel::Delivery delivery) { channel_->post(std::move(delivery)); }

  void quit(int exit_code);
  // Replaces the process with a fresh start of the same executable; returns only on failure.
  std::string relaunch();

  const std::string& invocation_key() const { return key_; }
  bool automation() const { return automation_; }

 private:
  friend class ShellBuilder;
  Shell() = default;
  void on_startup();

  AppContext context_;
  GtkApplication* app_ = nullptr;
  std::map<std::string, GtkWindow*, std::less<>> windows_;
  WebKitWebView* view_ = nullptr;
  PageChannel* channel_ = nullptr;
  AppHandle handle_;
  std::vector<Facility> facilities_;
  std::map<std::string, ShellCall, std::less<>> calls_;
  InvokeHandler invoke_;
  std::string key_;
  std::vector<std::string> argv_;
  std::string executable_;
  bool automation_ = false;
  int exit_code_ = -1;
};

// The single-instance facility's callback: shows and focuses the existing main window.
GtkWindow* get_main_window(const Shell& shell);
void on_second_launch(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace orvane
