# Configure-time validation of the update settings: each row is one `cmake -P` run.
set(_good_key "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApSV1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
# Same shape, but the key line decodes to "Xd..." instead of an Ed25519 key.
set(_not_ed "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApXR1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
# 152 characters whose first line is not an "untrusted comment:".
set(_no_comment "dHJ1c3RlZCBjb21tZW50OiAgIG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApSV1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
set(_endpoint "https://updates.example.com/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/")
set(_plain_http "http://updates.example.com/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/")
set(_no_arch "https://updates.example.com/products/orvane/updater/{{target}}/{{current_version}}/")

# name | endpoint | key | the error the check must stop with (none: it must pass)
set(_cases
  "both_empty|||"
  "valid|${_endpoint}|${_good_key}|"
  "key_without_endpoint||${_good_key}|ORVANE_UPDATE_ENDPOINT and ORVANE_UPDATE_PUBKEY are set together or not at all"
  "endpoint_without_key|${_endpoint}||ORVANE_UPDATE_ENDPOINT and ORVANE_UPDATE_PUBKEY are set together or not at all"
  "plain_http|${_plain_http}|${_good_key}|ORVANE_UPDATE_ENDPOINT must be https://<host>/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/ (got '${_plain_http}')"
  "missing_placeholder|${_no_arch}|${_good_key}|ORVANE_UPDATE_ENDPOINT must be https://<host>/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/ (got '${_no_arch}')"
  "short_key|${_endpoint}|dW50cnVzdGVk|ORVANE_UPDATE_PUBKEY must be the 152-character base64 text of a minisign public-key file (got 12 characters)"
  "key_not_ed25519|${_endpoint}|${_not_ed}|ORVANE_UPDATE_PUBKEY: the key line is not a 42-byte minisign Ed25519 key (\"Ed\" + id + key)"
  "key_without_comment|${_endpoint}|${_no_comment}|ORVANE_UPDATE_PUBKEY: the decoded key file does not start with 'untrusted comment: '")

foreach(_row IN LISTS _cases)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _ep)
  list(GET _fields 2 _key)
  list(GET _fields 3 _error)
  add_test(NAME update_settings.${_name}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${PROJECT_SOURCE_DIR}/src/shell/update_settings.cmake
            "-DENDPOINT=${_ep}" "-DKEY=${_key}" -P ${CMAKE_CURRENT_SOURCE_DIR}/shell/check_update_settings.cmake)
  if(_error)
    # The row's own error, as a fatal message prints it: CMake wraps a long message at blanks.
    string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" _pattern "${_error}")
    string(REPLACE " " "[ \n]+" _pattern "${_pattern}")
    set_tests_properties(update_settings.${_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "CMake Error at [^\n]*update_settings.cmake:[0-9]+ \\(message\\):[ \n]+${_pattern}")
  endif()
endforeach()
