# cmake -DSETTINGS=<update_settings.cmake> -DENDPOINT=... -DKEY=... -P check_update_settings.cmake
# Fails exactly when the configure step of a build with these settings would fail.
include(${SETTINGS})
orvane_check_update_settings("${ENDPOINT}" "${KEY}")
