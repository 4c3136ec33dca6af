#pragma once
// Test bodies that must run in a process of their own: as an ordinary user (tests run as root, who
// passes every permission check), or in a mount namespace of their own.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane::test {

// Runs `body` in a forked child and gives back what it returned. With `private_mounts` the child
// first enters a mount namespace of its own, so that what it mounts vanishes with it. A body that
// cannot run here returns "\x01" and the reason; the answer is then nullopt and `why` says so (any
// other trouble is an answer that no test expects). The child's checks cannot reach the test, so a
// body reports through its text.
std::optional<std::string> in_child(const std::function<std::string()>& body, bool private_mounts, std::string& why);

// Makes the calling process (a child of in_child) an ordinary user for good, with no other groups:
// false when the system does not allow it.
bool drop_privileges(uid_t uid);

// The ordinary user the permission fixtures drop to.
inline constexpr uid_t kNobody = 65534;

}  // namespace orvane::test
