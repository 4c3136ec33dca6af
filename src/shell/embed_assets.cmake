# Build-time generator of the page table: every file under PAGE_DIR becomes one .incbin blob in
# OUT_S and one row of the table in OUT_CPP, under its absolute path ("/index.html").
# A ".csp" file is not served: it lists the hash sources of the page's inline scripts.
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT _files)

set(_csp "")
if(EXISTS ${PAGE_DIR}/.csp)
  # Blank- or line-separated hash sources, quoted as CSP wants them or not.
  file(READ ${PAGE_DIR}/.csp _csp_text)
  string(REGEX REPLACE "[\r\n\t ]+" ";" _tokens "${_csp_text}")
  foreach(_token IN LISTS _tokens)
    if(_token STREQUAL "")
      continue()
    endif()
    if(NOT _token MATCHES "^'?(sha(256|384|512)-[A-Za-z0-9+/]+=*)'?$")
      message(FATAL_ERROR "${PAGE_DIR}/.csp must hold only 'sha256-...' sources (got: ${_token})")
    endif()
    string(APPEND _csp " '${CMAKE_MATCH_1}'")
  endforeach()
  string(STRIP "${_csp}" _csp)
endif()

set(_s "// Generated from ${PAGE_DIR}; do not edit.\n    .section .rodata\n")
set(_rows "")
set(_decls "")
set(_i 0)
foreach(_rel IN LISTS _files)
  # Dot files (.csp) describe the page; they are not part of it.
  if(_rel MATCHES "(^|/)\\.")
    continue()
  endif()
  if(_rel MATCHES "[\"\\\\]")
    message(FATAL_ERROR "page file name not embeddable: ${_rel}")
  endif()
  string(APPEND _s "    .balign 16\n    .global orvane_page_${_i}\norvane_page_${_i}:\n"
                   "    .incbin \"${PAGE_DIR}/${_rel}\"\n    .global orvane_page_${_i}_end\norvane_page_${_i}_end:\n")
  string(APPEND _decls "extern const unsigned char orvane_page_${_i}[], orvane_page_${_i}_end[];\n")
  string(APPEND _rows "    {\"/${_rel}\", orvane_page_${_i}, orvane_page_${_i}_end},\n")
  math(EXPR _i "${_i} + 1")
endforeach()
string(APPEND _s "    .section .note.GNU-stack,\"\",@progbits\n")

string(CONCAT _cpp "// Generated from ${PAGE_DIR}; do not edit.\n#include \"shell/assets.h\"\n\nextern \"C\" {\n${_decls}}\n\n"
  "namespace orvane {\nnamespace {\nstruct Row { const char* path; const unsigned char* begin; const unsigned char* end; };\n"
  "const Row kRows[] = {\n${_rows}    {nullptr, nullptr, nullptr}};\n}  // namespace\n\n"
  "const std::vector<EmbeddedAsset>& embedded_assets() {\n"
  "  static const std::vector<EmbeddedAsset> table = [] {\n"
  "    std::vector<EmbeddedAsset> t;\n"
  "    for (const Row* r = kRows; r->path; ++r)\n"
  "      t.push_back({r->path, {r->begin, static_cast<std::size_t>(r->end - r->begin)}});\n"
  "    return t;\n  }();\n  return table;\n}\n\n"
  "std::string_view embedded_script_hashes() { return \"${_csp}\"; }\n\n}  // namespace orvane\n")

file(WRITE ${OUT_S} "${_s}")
file(WRITE ${OUT_CPP} "${_cpp}")
