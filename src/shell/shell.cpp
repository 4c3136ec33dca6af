#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/exit_path.h"
#include "app/router.h"
#include "common/sys_error.h"
#include "platform/process.h"
#include "shell/automation.h"
#include "shell/bridge_message.h"
#include "shell/invocation_key.h"
#include "shell/start_trace.h"
#include "shell/window.h"

namespace orvane {

namespace {

[[noreturn]] void fatal_run_error(const std::string& description) {
  std::fprintf(stderr, "orvane: error while running application: %s\n", description.c_str());
  std::abort();
}

class ShellEvents : public EventSink {
 public:
  explicit ShellEvents(Shell* shell) : shell_(shell) {}
  void emit(std::string_view event, const json& payload) override { shell_->emit(event, payload); }

 private:
  Shell* shell_;
};

}  // namespace

ShellBuilder::ShellBuilder() = default;

ShellBuilder& ShellBuilder::facility(Facility facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

Shell& ShellBuilder::build(AppContext context) {
  // The shell lives until the process ends; nothing tears it down under running workers.
  auto* shell = new Shell();
  shell->context_ = std::move(context);
  auto key = make_invocation_key();
  if (!key) fatal_run_error(key.error());
  shell->key_ = *key;

  if (!g_application_id_is_valid(shell->context_.package.identifier.c_str()))
    fatal_run_error("invalid application identifier " + shell->context_.package.identifier);
  shell->app_ = gtk_application_new(shell->context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  shell->channel_ = new PageChannel();
  shell->handle_.events = std::make_shared<ShellEvents>(shell);
  shell->invoke_ = std::move(invoke_);

  const auto& allowed = shell->context_.permissions.shell_calls;
  for (auto& f : facilities_) {
    for (auto& [name, call] : f.calls) {
      if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) shell->calls_.emplace(name, call);
    }
    if (f.install) f.install(*shell);
  }
  shell->facilities_ = std::move(facilities_);

  g_signal_connect(shell->app_, "startup",
                   G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Shell*>(self)->on_startup(); }), shell);
  return *shell;
}

int Shell::run(int argc, char** argv) {
  argv_.assign(argv, argv + argc);
  // The path, not /proc/self/exe: after an update replaced the file, a relaunch must start the new one.
  if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    executable_ = exe;
    g_free(exe);
  }
  automation_ = automation_requested(argc, argv);
  int status = g_application_run(G_APPLICATION(app_), argc, argv);
  return exit_code_ >= 0 ? exit_code_ : status;
}

void Shell::on_startup() {
  orvane_start_mark("gtk_ready");
  // Without a session bus GApplication quietly runs as an unconnected instance.
  if (!g_application_get_dbus_connection(G_APPLICATION(app_))) {
    std::fprintf(stderr,
                 "orvane: no D-Bus session bus; running without single-instance enforcement "
                 "(a second launch opens a second window)\n");
  }
  // The window is made once, here, and never per activation or command line.
  const WindowConfig* config = context_.window("main");
  if (!config) return;
  MainWindow made = create_main_window(*this, *config);
  windows_.emplace(config->label, made.window);
  view_ = made.view;
  // Workers may still emit while the application winds down; nothing may reach a destroyed view.
  g_signal_connect(made.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     shell->windows_.clear();
                     shell->view_ = nullptr;
                   }),
                   this);
}

GtkWindow* Shell::window(std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end() || !view_) return nullptr;
  return it->second;
}

void Shell::emit(std::string_view event, const json& payload) {
  if (!is_valid_event_name(event)) return;
  channel_->post_entries(event_entries(event, payload, kEventPartBytes), [this](const std::string& run,
                                                                                  PageChannel::Taken taken) {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri || !uri_in_origin(uri, context_.page_origin)) return taken();
    // The run goes over as a value, a string the constant function parses as JSON: a web view
    // spends about twice as long per byte compiling a script as JSON.parse spends on the same
    // text, and the body, the same every time, is compiled once. The call travels the same ordered
    // way to the page as the answers to its commands, and it ends when the promise the page
    // returns settles: once the run is applied and drawn.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, kDispatchRunArgument, g_variant_new_string(run.c_str()));
    GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&args));
    webkit_web_view_call_async_javascript_function(
        view_, kDispatchRunBody, -1, arguments, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          // Called once the page has taken the run in, or the call failed (the page went away).
          auto* taken = static_cast<PageChannel::Taken*>(data);
          GError* error = nullptr;
          if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                      &error))
            g_object_unref(value);
          if (error) g_error_free(error);
          (*taken)();
          delete taken;
        },
        new PageChannel::Taken(std::move(taken)));
    g_variant_unref(arguments);
  });
}

void Shell::handle_call(std::string name, json args, Responder respond) {
  if (std::string_view(name).starts_with(kShellPrefix)) {
    auto it = calls_.find(name);
    if (it == calls_.end()) {
      respond(CommandResult::failure(unknown_command_text(name)));
      return;
    }
    it->second(*this, args, std::move(respond));
    return;
  }
  // The router answers false without touching the responder, so a copy is kept for the refusal.
  Responder refuse = respond;
  if (!invoke_ || !invoke_(handle_, CommandCall{name, std::move(args), std::move(respond)}))
    refuse(CommandResult::failure(unknown_command_text(name)));
}

void Shell::quit(int exit_code) {
  exit_code_ = exit_code;
  g_application_quit(G_APPLICATION(app_));
}

std::string Shell::relaunch() {
  std::fflush(nullptr);
  // The tools' runs are ended here, and a removal's step is finished; what is left of the runs, and
  // the web view's own processes, the fresh start reaps as inherited children.
  finish_work_for_exit();
  // exec keeps the process (and drops the bus name with the closed connection), so the new start
  // does not find this instance and hand itself over to it.
  int error = replace_program(executable_.empty() ? "/proc/self/exe" : executable_, argv_);
  resume_work_after_failed_exit();  // the program goes on
  return "relaunch failed: " + system_error_text(error);
}

GtkWindow* get_main_window(const Shell& shell) { return shell.window("main"); }

void on_second_launch(Shell& shell, const std::vector<std::string>&, const std::string&) {
  GtkWindow* window = get_main_window(shell);
  if (!window) return;
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

}  // namespace orvane
