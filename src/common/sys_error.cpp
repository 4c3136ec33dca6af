/*
 * Formats an errno value as its C-locale text and number, through one C locale created on the
 * first call.
 */
#include "common/sys_error.h"

#include <locale.h>
#include <string.h>

namespace orvane {

std::string system_error_text(int errnum) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* text = c_locale ? strerror_l(errnum, c_locale) : nullptr;
  std::string out = text ? text : "Unknown error";
  out += " (os error ";
  out += std::to_string(errnum);
  out += ')';
  return out;
}

}  // namespace orvane
