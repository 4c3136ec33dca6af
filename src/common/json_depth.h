#pragma once
// A look at how deeply a JSON text nests before anything is built from it. Building, copying,
// writing and destroying a value recurse once per level, so a text nested a million deep would
// overflow the stack in any of them; such a text is refused while it is still bytes.
#include <cstddef>
#include <string_view>

namespace orvane {

// Arrays and objects nest at most this deep in anything the page sends.
inline constexpr std::size_t kCommandNestingLimit = 32;

// True when arrays and objects in `text` nest deeper than `limit` (brackets inside strings do not
// count). Malformed text is not judged here; the parser refuses it afterwards.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace orvane
