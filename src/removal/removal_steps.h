#pragma once
// The removals and the end of the process. A removal command takes its paths one at a time, and each
// path is one step that must not be cut short: a move to the Trash writes the item's record and then
// moves the item, deleting an item of a Trash takes its record along, and emptying a Trash removes
// each item together with its record. So the exit path waits for the step in progress, and no step
// begins after it; the paths not reached are left as they are.

namespace orvane {

// Every path of a command that the exit path kept from being removed.
inline constexpr const char* kStoppedForExitText = "앱이 종료되어 이 항목은 처리하지 않았습니다.";

// Held around one path's removal. False when the process is ending: then the path is left alone.
class RemovalStep {
 public:
  RemovalStep();
  ~RemovalStep();
  RemovalStep(const RemovalStep&) = delete;
  RemovalStep& operator=(const RemovalStep&) = delete;
  explicit operator bool() const { return begun_; }

 private:
  bool begun_ = false;
};

// The exit path: from now on no step begins, and this returns once the step in progress has ended.
void finish_removals();
// The exit did not happen after all (a relaunch whose exec failed): steps begin again.
void reopen_removals();

}  // namespace orvane
