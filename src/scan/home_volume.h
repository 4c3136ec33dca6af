#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace orvane {

inline constexpr const char* kHomeMissingText = "HOME 환경변수를 찾을 수 없습니다.";

// HOME unchanged (an empty value gives an empty path), or kHomeMissingText when it is unset or not
// valid UTF-8.
Expected<std::string> home_folder();

// Total and available-to-users bytes of the volume holding `path`; (0, 0) on any failure.
std::pair<std::uint64_t, std::uint64_t> volume_stats(std::string_view path);

}  // namespace orvane
