#pragma once
// What the core finishes before the process ends or replaces itself with a fresh start.

namespace orvane {

// Stops the developer tools' runs with everything they started, and waits for the step of a removal
// in progress, so that no item is left without its Trash record nor a record without its item. No
// tool starts and no removal step begins afterwards.
void finish_work_for_exit();
// The exit did not happen after all (a relaunch whose exec failed): tools and removals run again.
void resume_work_after_failed_exit();

}  // namespace orvane
