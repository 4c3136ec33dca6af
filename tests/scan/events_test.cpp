/*
 * Checks which event names is_valid_event_name accepts, and that AppHandle::emit drops a refused
 * name and ignores a handle with no sink.
 */
#include <gtest/gtest.h>

#include "scan/events.h"
#include "support/harness.h"

using namespace orvane;

TEST(EventNames, LettersDigitsAndFourMarks) {
  for (const char* ok : {"overview:tick", "dup:group", "scan:listed", "a-b/c_d:9", "\xED\x95\x9C:done"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  // Refused: empty, space, dot, '!', newline and a lone 0xFF byte.
  for (const char* bad : {"", "scan tick", "scan.tick", "scan:tick!", "a\nb", "\xFF"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(EventNames, RefusedNamesAreNotEmitted) {
  auto sink = std::make_shared<test::RecordingSink>();
  AppHandle app{sink};
  app.emit("bad name", json::object());
  app.emit("good:name", json::object());
  auto events = sink->events();
  // The refused emit records nothing, so only the valid name arrives.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "good:name");
  AppHandle detached;
  detached.emit("good:name", json::object());  // no sink: ignored
}
