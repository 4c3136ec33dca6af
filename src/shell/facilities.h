#pragma once
// The shell's facilities, each with the page calls it answers.
#include "shell/shell.h"

namespace orvane {

using SecondLaunch = void (*)(Shell&, const std::vector<std::string>& args, const std::string& cwd);

Facility single_instance_facility(SecondLaunch callback);
Facility update_facility();
Facility url_opener_facility();
Facility process_control_facility();
Facility dialog_facility();
// Version, theme and events: the shell's own calls, registered with the application itself.
Facility window_facility();

}  // namespace orvane
