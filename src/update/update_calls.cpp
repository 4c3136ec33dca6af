/*
 * Maps the page's update call names onto Updater methods and turns their results and progress
 * reports into JSON. run_update_call answers the check first. For the three other calls it reads
 * the numeric handle and wraps the caller's emit into a progress sink that tags each report with
 * that handle. Download and install calls answer null on success.
 */
#include "update/update_calls.h"

#include "common/args.h"

namespace orvane {

json update_offer_json(const std::optional<AvailableUpdate>& offer) {
  // No offer, whether updates are disabled or nothing is newer, becomes JSON null rather than an
  // empty object.
  if (!offer) return nullptr;
  json j = json::object();
  j["handle"] = offer->handle;
  j["version"] = offer->version;
  j["current_version"] = offer->current_version;
  j["notes"] = offer->notes;
  j["pub_date"] = offer->pub_date ? json(*offer->pub_date) : json(nullptr);
  return j;
}

json update_progress_json(std::uint64_t handle, const UpdateProgress& progress) {
  json j = json::object();
  j["handle"] = handle;
  switch (progress.kind) {
    case UpdateProgress::Kind::Started:
      j["event"] = "Started";
      j["content_length"] = progress.content_length ? json(*progress.content_length) : json(nullptr);
      break;
    case UpdateProgress::Kind::Progress:
      j["event"] = "Progress";
      j["chunk_length"] = progress.chunk_length;
      break;
    case UpdateProgress::Kind::Finished:
      j["event"] = "Finished";
      break;
  }
  return j;
}

Expected<json> run_update_call(Updater& updater, std::string_view name, const json& args, const UpdateEmit& emit) {
  if (name == "shell:update_check") {
    auto offer = updater.check();
    if (!offer) return Failure{offer.error()};
    return update_offer_json(*offer);
  }
  // The check is answered even when updates are disabled, since check() then reports no offer; the
  // other calls are refused before their arguments are read.
  if (!updater.enabled()) return Failure{"Updates are disabled in this build"};
  ArgReader in(args, name);
  std::uint64_t handle = in.u64("handle");
  if (!in) return Failure{in.error()};
  // The sink captures handle and emit by reference; it is called only during the blocking Updater
  // call below, while both are alive.
  UpdateProgressSink progress = [&](const UpdateProgress& p) {
    if (emit) emit(kUpdateProgressEvent, update_progress_json(handle, p));
  };
  // Starts as the unknown-name failure, so a name that matches none of the branches falls through
  // to it.
  Expected<bool> done = Failure{"unknown update call " + std::string(name)};
  if (name == "shell:update_download_install") done = updater.download_and_install(handle, progress);
  else if (name == "shell:update_download") done = updater.download(handle, progress);
  else if (name == "shell:update_install") done = updater.install(handle);
  if (!done) return Failure{done.error()};
  return json(nullptr);
}

}  // namespace orvane
