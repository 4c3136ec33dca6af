#include "app/tasks.h"

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "common/args.h"
#include "common/sys_error.h"

namespace orvane {

namespace {

std::atomic<int> g_thread_start_failure{0};

}  // namespace

void start_command_task(const CommandEntry& entry, json args, AppHandle app, Responder respond) {
  // The entry lives in the process-wide table, so the thread may keep a pointer to it.
  const CommandEntry* e = &entry;
  auto shared_respond = std::make_shared<Responder>(std::move(respond));
  // Taken here, where the calls arrive one by one, so that the line keeps their order.
  const std::optional<TaskLane::Ticket> ticket = e->lane ? std::optional(e->lane->join()) : std::nullopt;
  try {
    if (int error = g_thread_start_failure.load()) throw std::system_error(error, std::generic_category());
    std::thread([e, args = std::move(args), app = std::move(app), shared_respond, ticket]() mutable {
      if (ticket) e->lane->wait_turn(*ticket);
      CommandResult result = e->async(args, app);
      // Left before the answer goes: whoever the answer wakes finds the line moved on (a process
      // forked then would otherwise keep a turn that no thread of it will ever give back).
      if (ticket) e->lane->leave(*ticket);
      (*shared_respond)(std::move(result));
    }).detach();
  } catch (const std::system_error& err) {
    if (ticket) e->lane->leave(*ticket);
    (*shared_respond)(CommandResult::failure(e->interrupted_text + system_error_text(err.code().value())));
  }
}

CommandResult run_scan_task(const ScanCommandShape& shape, const json& args, const AppHandle& app,
                            const ScanWorker& worker) {
  ArgReader in(args, shape.command);
  ScanRequest req;
  req.scan_id = in.string("scanId");
  req.root = in.string(shape.root_key);
  if (shape.has_min_bytes) req.min_bytes = in.u64("minBytes");
  req.force = in.optional_boolean("force").value_or(false);
  if (!in) return CommandResult::failure(in.error());

  req.cancel = shape.registry->register_flag(req.scan_id);
  CommandResult result = worker(req, app);
  shape.registry->unregister_flag(req.scan_id, req.cancel);
  return result;
}

namespace task_testing {

void fail_thread_starts(int error) { g_thread_start_failure.store(error); }

}  // namespace task_testing

}  // namespace orvane
