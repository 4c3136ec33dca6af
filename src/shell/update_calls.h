#pragma once
// The page's four update calls, answered by the core's update facility. Nothing here knows GTK:
// the window runs run_update_call on a thread of its own and passes `emit` through to the page.
#include <functional>
#include <optional>
#include <string_view>

#include "app/command.h"
#include "platform/update.h"
#include "shell/app_context.h"

namespace orvane {

inline constexpr std::string_view kUpdateProgressEvent = "shell:update-progress";

using UpdateEmit = std::function<void(std::string_view event, const json& payload)>;

// The facility's settings from the built-in context: its endpoints and key, the running version,
// the running executable, and https only.
UpdaterConfig updater_config(const AppContext& context);

// null, or {handle, version, current_version, notes, pub_date}.
json update_offer_json(const std::optional<AvailableUpdate>& offer);
// {handle, event: "Started", content_length} / {handle, event: "Progress", chunk_length} /
// {handle, event: "Finished"}.
json update_progress_json(std::uint64_t handle, const UpdateProgress& progress);

// Blocks for the whole check, download or install; never throws. `name` is one of
// "shell:update_check", "shell:update_download_install", "shell:update_download",
// "shell:update_install".
CommandResult run_update_call(Updater& updater, std::string_view name, const json& args, const UpdateEmit& emit);

}  // namespace orvane
