#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

class Shell;

// Installs the page's bridge on `manager`: the script that defines window.__orvane (top frame of
// the app origin only) and the "orvane" message handler that checks each message and answers it
// through the shell's ordered channel.
void install_bridge(Shell& shell, WebKitUserContentManager* manager);

}  // namespace orvane
