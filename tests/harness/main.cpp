// orvane-harness: drives the core without a window. One call per input line,
//   {"id":N,"cmd":"name","args":{...}}
// and one output line per event, {"event":"name","payload":{...}}, and per answer,
//   {"id":N,"ok":true,"value":...} or {"id":N,"ok":false,"error":"..."}.
// Calls run as the router runs them (sync ones on this thread); at end of input the harness waits
// for every started call to answer, then exits 0.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "app/router.h"
#include "common/json.h"
#include "common/json_depth.h"

namespace {

using orvane::json;

class LineWriter : public orvane::EventSink {
 public:
  void emit(std::string_view event, const json& payload) override {
    json line = json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    write(line);
  }

  void write(const json& line) {
    std::string text = orvane::to_json_text(line);
    text.push_back('\n');
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) cv_.notify_all();
  }
  void wait_all() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

json answer(const json& id, const orvane::CommandResult& r) {
  json line = json::object();
  line["id"] = id;
  line["ok"] = r.ok;
  if (r.ok)
    line["value"] = r.value;
  else
    line["error"] = r.error;
  return line;
}

}  // namespace

int main() {
  auto writer = std::make_shared<LineWriter>();
  auto outstanding = std::make_shared<Outstanding>();
  orvane::AppHandle app{writer};

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (orvane::json_nests_deeper_than(line, orvane::kCommandNestingLimit)) {
      writer->write(answer(nullptr, orvane::CommandResult::failure(
                                        "invalid request line: nested deeper than " +
                                        std::to_string(orvane::kCommandNestingLimit) + " levels")));
      continue;
    }
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
        !request["cmd"].is_string()) {
      json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
      writer->write(answer(id, orvane::CommandResult::failure("invalid request line")));
      continue;
    }
    json id = request.contains("id") ? request["id"] : json(nullptr);
    std::string name = request["cmd"].get<std::string>();
    json args = request.contains("args") ? std::move(request["args"]) : json::object();

    outstanding->add();
    orvane::CommandCall call{name, std::move(args), [writer, outstanding, id](orvane::CommandResult r) {
                               writer->write(answer(id, r));
                               outstanding->done();
                             }};
    if (!orvane::dispatch_command(app, std::move(call))) {
      writer->write(answer(id, orvane::CommandResult::failure(orvane::unknown_command_text(name))));
      outstanding->done();
    }
  }
  outstanding->wait_all();
  std::fflush(stdout);
  // Detached workers may still be unwinding; leave without tearing down static state under them.
  _exit(0);
}
