// orvane: the window. Start-up order matters: single instance first, then the other facilities,
// the command handler, and the configuration built on its own thread before the loop runs.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/exit_path.h"
#include "app/router.h"
#include "common/sys_error.h"
#include "shell/automation.h"
#include "shell/facilities.h"
#include "shell/inherited_children.h"
#include "shell/start_trace.h"

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The configuration is built off the main thread's stack, on a thread with a known 8 MiB stack.
orvane::AppContext build_context_on_thread() {
  std::optional<orvane::AppContext> result;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        +[](void* out) -> void* {
          pthread_setname_np(pthread_self(), "create-context");
          static_cast<std::optional<orvane::AppContext>*>(out)->emplace(orvane::build_generated_context());
          return nullptr;
        },
        &result);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "orvane: unable to create thread with 8MiB stack: %s\n",
                 orvane::system_error_text(rc).c_str());
    std::abort();
  }
  pthread_join(thread, nullptr);
  return std::move(*result);
}

}  // namespace

int main(int argc, char** argv) {
  orvane_start_mark("main");
  std::signal(SIGPIPE, SIG_IGN);
  // Before anything of this program starts a child: what is there now came through a relaunch.
  orvane::adopt_inherited_children();
  // The view's settings already keep the page off the GPU path, but WebKit still brings up GL in
  // this process before it starts the page's process unless compositing is off process-wide; with
  // it off the page's process starts first and GL comes up alongside. Set before any thread
  // exists (setenv is not thread-safe), and a value the user chose is kept. A WebDriver session
  // keeps WebKit's default: its screenshots are taken through the composited path.
  if (!orvane::automation_requested(argc, argv)) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  orvane::ShellBuilder builder;
  builder.facility(orvane::single_instance_facility(orvane::on_second_launch))
      .facility(orvane::update_facility())
      .facility(orvane::url_opener_facility())
      .facility(orvane::process_control_facility())
      .facility(orvane::dialog_facility())
      .facility(orvane::window_facility());
  builder.invoke_handler([](const orvane::AppHandle& app, orvane::CommandCall call) {
    return orvane::dispatch_command(app, std::move(call));
  });

  orvane::AppContext context = build_context_on_thread();
  orvane_start_mark("context_built");
  orvane::Shell& shell = builder.build(std::move(context));
  int status = shell.run(argc, argv);
  // A tool still running for a worker must not outlive the window, and a removal's step is finished.
  orvane::finish_work_for_exit();
  // Workers may still be running; static state is not torn down under them.
  std::fflush(nullptr);
  _exit(status);
}
