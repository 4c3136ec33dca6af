/*
 * Lets a process-wide hook override the error a lookup reports; with no hook, or a hook returning
 * zero, the real error passes through.
 */
#include "platform/lookup_fault.h"

#include <atomic>

namespace orvane::platform {

namespace {

// Atomic, so a hook can be set or cleared while other threads run lookups.
std::atomic<LookupFault> fault_override{nullptr};

}  // namespace

void set_lookup_fault(LookupFault fault) { fault_override.store(fault); }

int looked_up(Lookup lookup, int err) {
  if (LookupFault fault = fault_override.load())
    if (int injected = fault(lookup)) return injected;
  return err;
}

}  // namespace orvane::platform
