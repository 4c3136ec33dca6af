/*
 * On exit, stops the tools before finishing removals. When the exit fails, reopens both in the
 * reverse order.
 */
#include "app/exit_path.h"

#include "platform/process.h"
#include "removal/removal_steps.h"

namespace orvane {

void finish_work_for_exit() {
  stop_all_processes();
  finish_removals();
}

void resume_work_after_failed_exit() {
  reopen_removals();
  reopen_processes();
}

}  // namespace orvane
