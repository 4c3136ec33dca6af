#pragma once
#include <string>

namespace orvane {

// The C-locale description of an errno value followed by " (os error N)". The C locale is used
// explicitly because the window sets the process locale.
std::string system_error_text(int errnum);

}  // namespace orvane
