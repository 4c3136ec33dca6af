# ORVANE_SANITIZE builds everything with one family of run-time checks:
#   address  AddressSanitizer with UndefinedBehaviorSanitizer (and LeakSanitizer)
#   thread   ThreadSanitizer
# Every report stops the program (no recovery), so a test that trips one fails. The run-time
# options that go with them are in scripts/lib.sh (sanitizer_env).
set(ORVANE_SANITIZE "" CACHE STRING "Run-time checks to build with: address, thread or empty")
set_property(CACHE ORVANE_SANITIZE PROPERTY STRINGS "" address thread)

if(ORVANE_SANITIZE STREQUAL "address")
  set(_orvane_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(ORVANE_SANITIZE STREQUAL "thread")
  set(_orvane_sanitize_flags -fsanitize=thread)
elseif(NOT ORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVANE_SANITIZE must be address, thread or empty (got '${ORVANE_SANITIZE}')")
endif()

if(_orvane_sanitize_flags)
  add_compile_options(${_orvane_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${_orvane_sanitize_flags})
endif()

# Fuzz targets need clang's libFuzzer. The rest of the tree then carries libFuzzer's coverage
# hooks as well, so the parsers the targets call are instrumented, while the tests of the same tree
# still link and run without libFuzzer.
if(ORVANE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_BUILD_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
