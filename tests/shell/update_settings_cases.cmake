# Configure-time validation of the update settings: each row is one `cmake -P` run.
set(_good_key "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApSV1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
# Same shape, but the key line decodes to "Xd..." instead of an Ed25519 key.
set(_not_ed "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApXR1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
# 152 characters whose first line is not an "untrusted comment:".
set(_no_comment "dHJ1c3RlZCBjb21tZW50OiAgIG1pbmlzaWduIHB1YmxpYyBrZXkgMDcwNjA1MDQwMzAyMDEwMApSV1FBQVFJREJBVUdCMlJsWm1kb2FXcHJiRzF1YjNCeGNuTjBkWFozZUhsNmUzeDlmbitBZ1lLRAo=")
set(_endpoint "https://updates.example.com/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/")

# name | endpoint | key | should fail
set(_cases
  "both_empty|||0"
  "valid|${_endpoint}|${_good_key}|0"
  "key_without_endpoint||${_good_key}|1"
  "endpoint_without_key|${_endpoint}||1"
  "plain_http|http://updates.example.com/products/orvane/updater/{{target}}/{{arch}}/{{current_version}}/|${_good_key}|1"
  "missing_placeholder|https://updates.example.com/products/orvane/updater/{{target}}/{{current_version}}/|${_good_key}|1"
  "short_key|${_endpoint}|dW50cnVzdGVk|1"
  "key_not_ed25519|${_endpoint}|${_not_ed}|1"
  "key_without_comment|${_endpoint}|${_no_comment}|1")

foreach(_row IN LISTS _cases)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _ep)
  list(GET _fields 2 _key)
  list(GET _fields 3 _fails)
  add_test(NAME update_settings.${_name}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${PROJECT_SOURCE_DIR}/src/shell/update_settings.cmake
            "-DENDPOINT=${_ep}" "-DKEY=${_key}" -P ${CMAKE_CURRENT_SOURCE_DIR}/shell/check_update_settings.cmake)
  set_tests_properties(update_settings.${_name} PROPERTIES WILL_FAIL ${_fails})
endforeach()
