/*
 * Builds the shell's facilities. Each Facility bundles named shell: calls and an install step that
 * runs against the Shell; some leave that step empty. Calls answer through their Responder in one
 * of three ways: at once, from a dialog's response, or, for updates, from a detached worker
 * thread. The single-instance facility hooks the application's command-line signal, so that a
 * later launch's arguments and working directory reach the callback. The window facility starts
 * theme watching when the application starts up.
 */
#include "shell/facilities.h"

#include "common/args.h"
#include "shell/automation.h"
#include "shell/dialogs.h"
#include "shell/theme.h"
#include "shell/url_opener.h"
#include "update/update_calls.h"

#include <system_error>
#include <thread>

namespace orvane {

namespace {

// Allocated once per install and kept for good, because the command-line handler reads it on every
// later launch.
struct SecondLaunchData {
  Shell* shell;
  SecondLaunch callback;
};

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* d = static_cast<SecondLaunchData*>(data);
  // The first instance sees its own command line here too; only a later launch is handed over.
  if (!g_application_command_line_get_is_remote(line)) return 0;
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  // The argument vector is copied into strings before g_strfreev releases it.
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(line);
  d->callback(*d->shell, args, cwd ? cwd : "");
  return 0;  // the later launch exits with this status
}

// One facility for the process, made from the context on the first call (main thread).
Updater& process_updater(const Shell& shell) {
  // A function-local static is initialised once, even if threads race. Later callers therefore get
  // the same Updater, and their own shell is never read.
  static Updater updater([&shell] {
    UpdaterConfig config = updater_config(shell.context());
    apply_test_update_settings(config);
    return config;
  }());
  return updater;
}

// Checks and downloads take seconds to minutes: each runs on a thread of its own and answers from
// there, its progress events going through the same ordered channel before the answer.
void start_update_call(Shell& shell, const char* name, const json& args, Responder respond) {
  Updater& updater = process_updater(shell);
  try {
    // name, args and respond are copied into the thread. shell and updater are held by reference
    // and must outlive it.
    std::thread([&shell, &updater, name, args, respond] {
      respond(CommandResult::of(run_update_call(
          updater, name, args, [&shell](std::string_view event, const json& payload) { shell.emit(event, payload); })));
      // The log line is written only after respond has returned for this call.
      record_update_answer(name);
    }).detach();
  } catch (const std::system_error& e) {
    respond(CommandResult::failure(std::string("could not start the update task: ") + e.what()));
  }
}

}  // namespace

Facility single_instance_facility(SecondLaunch callback) {
  // The name, calls and install step start empty and are filled in below.
  Facility f{"single-instance", {}, {}};
  f.install = [callback](Shell& shell) {
    auto* data = new SecondLaunchData{&shell, callback};
    g_signal_connect(shell.application(), "command-line", G_CALLBACK(on_command_line), data);
  };
  return f;
}

Facility update_facility() {
  Facility f{"updater", {}, {}};
  // Each lambda captures its name pointer. The names are string literals, so those pointers stay
  // valid for the process.
  for (const char* name : {"shell:update_check", "shell:update_download_install", "shell:update_download",
                           "shell:update_install"}) {
    f.calls.emplace_back(name, [name](Shell& shell, const json& args, Responder respond) {
      start_update_call(shell, name, args, std::move(respond));
    });
  }
  return f;
}

Facility url_opener_facility() {
  Facility f{"opener", {}, {}};
  f.calls.emplace_back("shell:open_url", [](Shell& shell, const json& args, Responder respond) {
    ArgReader in(args, "shell:open_url");
    std::string url = in.string("url");
    if (!in) return respond(CommandResult::failure(in.error()));
    if (auto error = open_url_with_system(shell.context(), url)) return respond(CommandResult::failure(*error));
    respond(CommandResult::success());
  });
  return f;
}

Facility process_control_facility() {
  Facility f{"process", {}, {}};
  f.calls.emplace_back("shell:relaunch", [](Shell& shell, const json&, Responder respond) {
    respond(CommandResult::failure(shell.relaunch()));  // reached only when exec failed
  });
  f.calls.emplace_back("shell:exit", [](Shell& shell, const json& args, Responder) {
    int code = 0;
    // Only an integer code is used, and it is masked to its low byte: 256 exits as 0 and -1 as
    // 255. Anything else exits with 0. No answer is sent, because the Responder is dropped.
    if (args.is_object() && args.contains("code") && args["code"].is_number_integer())
      code = static_cast<int>(args["code"].get<long long>() & 0xff);
    shell.quit(code);
  });
  return f;
}

Facility dialog_facility() {
  Facility f{"dialog", {}, {}};
  f.calls.emplace_back("shell:open_dialog", [](Shell& shell, const json& args, Responder respond) {
    show_open_dialog(get_main_window(shell), args, std::move(respond));
  });
  f.calls.emplace_back("shell:message", [](Shell& shell, const json& args, Responder respond) {
    show_message_box(get_main_window(shell), args, std::move(respond));
  });
  return f;
}

Facility window_facility() {
  Facility f{"window", {}, {}};
  f.calls.emplace_back("shell:app_version", [](Shell& shell, const json&, Responder respond) {
    respond(CommandResult::success(shell.context().package.version));
  });
  f.calls.emplace_back("shell:theme",
                       [](Shell&, const json&, Responder respond) { respond(CommandResult::success(current_theme())); });
  f.calls.emplace_back("shell:emit", [](Shell& shell, const json& args, Responder respond) {
    ArgReader in(args, "shell:emit");
    std::string event = in.string("event");
    if (!in) return respond(CommandResult::failure(in.error()));
    // The event name is checked only after the arguments are read. A missing payload is emitted as
    // null.
    if (!is_valid_event_name(event)) return respond(CommandResult::failure("invalid event name " + event));
    shell.emit(event, args.contains("payload") ? args["payload"] : json(nullptr));
    respond(CommandResult::success());
  });
  // Theme watching is started from the application's startup signal, not at install time.
  f.install = [](Shell& shell) {
    g_signal_connect(shell.application(), "startup",
                     G_CALLBACK(+[](GApplication*, gpointer s) { watch_theme(*static_cast<Shell*>(s)); }), &shell);
  };
  return f;
}

}  // namespace orvane
