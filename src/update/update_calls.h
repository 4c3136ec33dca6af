#pragma once
// The page's four update calls, answered by the update facility. Nothing here knows GTK: the
// window runs run_update_call on a thread of its own and passes `emit` through to the page.
#include <functional>
#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "update/updater.h"

namespace orvane {

inline constexpr std::string_view kUpdateProgressEvent = "shell:update-progress";

using UpdateEmit = std::function<void(std::string_view event, const json& payload)>;

// null, or {handle, version, current_version, notes, pub_date}.
json update_offer_json(const std::optional<AvailableUpdate>& offer);
// {handle, event: "Started", content_length} / {handle, event: "Progress", chunk_length} /
// {handle, event: "Finished"}.
json update_progress_json(std::uint64_t handle, const UpdateProgress& progress);

// Blocks for the whole check, download or install; never throws. `name` is one of
// "shell:update_check", "shell:update_download_install", "shell:update_download",
// "shell:update_install".
// The answer is the call's JSON value or its one message.
Expected<json> run_update_call(Updater& updater, std::string_view name, const json& args, const UpdateEmit& emit);

}  // namespace orvane
