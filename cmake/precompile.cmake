# Precompiled headers for the trees that build everything again (the sanitizer trees): the JSON
# library and GoogleTest are parsed once per target instead of once per file, most of each file's
# time there. Off by default, so that the main tree still shows a file that lacks an include.
option(ORVANE_PRECOMPILE_HEADERS "Precompile the heavy library headers" OFF)

function(orvane_precompile target)
  if(ORVANE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> <string> <vector> <optional> <functional> ${ARGN})
  endif()
endfunction()
