// A relaunch keeps the process and its children; the fresh start collects every one of them (those
// that ended before the exec and those that end after it) and leaves its own children's ends to
// their own watches.
#include <gtest/gtest.h>

#include "platform/process.h"

namespace orvane {
namespace {

TEST(InheritedChildren, FreshStartCollectsWhatTheOldProgramLeft) {
  ProcessLimits limits;
  limits.time_limit = std::chrono::minutes(1);  // the probe runs until no child is left
  ProcessRun run = run_process({ORVANE_RELAUNCH_PROBE}, limits);
  ASSERT_EQ(run.stopped, ProcessStop::None) << "children were left uncollected: " << run.err;
  EXPECT_TRUE(run.succeeded()) << run.err;
  EXPECT_EQ(run.out, "adopted 2, own child ended with 7\n");
}

}  // namespace
}  // namespace orvane
