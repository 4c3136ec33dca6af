#include "shell/page_channel.h"

#include <glib.h>

#include <atomic>

namespace orvane {

namespace {
// The priority of input events: answers and progress are not starved by redraws, nor do they starve input.
constexpr int kDeliveryPriority = G_PRIORITY_DEFAULT;
}  // namespace

PageChannel::PageChannel() : main_thread_(std::this_thread::get_id()) {}

void PageChannel::post(Delivery delivery) {
  bool schedule_now = false;
  {
    std::lock_guard lock(mutex_);
    open_.reset();
    queue_.push_back({std::move(delivery), nullptr});
    if (!scheduled_ && !in_flight_) scheduled_ = schedule_now = true;
  }
  if (schedule_now) schedule();
}

void PageChannel::post_entries(std::vector<std::string> entries, RunDelivery run) {
  bool schedule_now = false;
  {
    std::lock_guard lock(mutex_);
    if (!deliver_run_) deliver_run_ = std::move(run);
    for (auto& entry : entries) {
      if (open_ && open_->text.size() + entry.size() < kJoinedBytes) {
        open_->text += ',';
        open_->text += entry;
        continue;
      }
      open_ = std::make_shared<Joined>();
      open_->text.reserve(entry.size() + 2);
      open_->text += '[';
      open_->text += entry;
      queue_.push_back({nullptr, open_});
    }
    if (!scheduled_ && !in_flight_) scheduled_ = schedule_now = true;
  }
  if (schedule_now) schedule();
}

void PageChannel::schedule() {
  g_main_context_invoke_full(nullptr, kDeliveryPriority, reinterpret_cast<GSourceFunc>(&PageChannel::drain), this,
                             nullptr);
}

int PageChannel::drain(void* raw) {
  auto* self = static_cast<PageChannel*>(raw);
  // g_main_context_invoke runs the function at once when the calling thread can own the context;
  // web-view calls must stay on the main thread, so a worker only ever queues the drain.
  if (std::this_thread::get_id() != self->main_thread_) {
    g_idle_add_full(kDeliveryPriority, reinterpret_cast<GSourceFunc>(&PageChannel::drain), self, nullptr);
    return G_SOURCE_REMOVE;
  }
  // One at a time, and "scheduled" stays set until the queue is empty or waits for the page: a post
  // made while a delivery runs joins this loop instead of starting a second drain that would
  // overtake the queue. An answer queued behind a run waits for that run like the next run does.
  for (;;) {
    Item next;
    RunDelivery deliver;
    {
      std::lock_guard lock(self->mutex_);
      if (self->queue_.empty() || self->in_flight_) {
        self->scheduled_ = false;
        break;
      }
      next = std::move(self->queue_.front());
      self->queue_.pop_front();
      if (next.run) {
        if (self->open_ == next.run) self->open_.reset();
        self->in_flight_ = true;
        deliver = self->deliver_run_;
      }
    }
    if (!next.run) {
      next.delivery();
      continue;
    }
    std::string text = std::move(next.run->text);
    text += ']';
    auto once = std::make_shared<std::atomic<bool>>(false);
    deliver(text, [self, once] {
      if (!once->exchange(true)) self->taken_in();
    });
  }
  return G_SOURCE_REMOVE;
}

void PageChannel::taken_in() {
  bool schedule_now = false;
  {
    std::lock_guard lock(mutex_);
    in_flight_ = false;
    // Taken in at once (inside the drain), the drain goes on by itself.
    if (!scheduled_ && !queue_.empty()) scheduled_ = schedule_now = true;
  }
  if (schedule_now) schedule();
}

}  // namespace orvane
