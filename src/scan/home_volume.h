#pragma once
#include <string>

#include "common/result.h"

namespace orvane {

inline constexpr const char* kHomeMissingText = "HOME 환경변수를 찾을 수 없습니다.";

// HOME unchanged (an empty value gives an empty path), or kHomeMissingText when it is unset or not
// valid UTF-8.
Expected<std::string> home_folder();

}  // namespace orvane
