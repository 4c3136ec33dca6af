#include "shell/page_channel.h"

#include <glib.h>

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
    queue_.push_back(std::move(delivery));
    if (!scheduled_) scheduled_ = schedule_now = true;
  }
  if (schedule_now) schedule();
}

void PageChannel::post_entry(std::string entry, RunDelivery run) {
  bool schedule_now = false;
  {
    std::lock_guard lock(mutex_);
    if (open_ && open_->count < kJoinedEntries && open_->text.size() + entry.size() <= kJoinedBytes) {
      open_->text += ',';
      open_->text += entry;
      ++open_->count;
      return;
    }
    auto joined = std::make_shared<Joined>();
    joined->text.reserve(entry.size() + 2);
    joined->text += '[';
    joined->text += entry;
    joined->count = 1;
    open_ = joined;
    queue_.push_back([this, joined, run = std::move(run)] {
      std::string text;
      std::size_t count = 0;
      {
        std::lock_guard lock(mutex_);
        if (open_ == joined) open_.reset();
        text = std::move(joined->text);
        count = joined->count;
      }
      text += ']';
      run(text, count);
    });
    if (!scheduled_) scheduled_ = schedule_now = true;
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
  // One at a time, and "scheduled" stays set until the queue is empty: a post made while a delivery
  // runs joins this loop instead of starting a second drain that would overtake the queue.
  for (;;) {
    Delivery next;
    {
      std::lock_guard lock(self->mutex_);
      if (self->queue_.empty()) {
        self->scheduled_ = false;
        break;
      }
      next = std::move(self->queue_.front());
      self->queue_.pop_front();
    }
    next();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace orvane
