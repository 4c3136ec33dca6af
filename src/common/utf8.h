#pragma once
#include <string>
#include <string_view>

namespace orvane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes read as UTF-8 with one U+FFFD for every maximal invalid subsequence, the way every
// path or name becomes text for the page.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orvane
