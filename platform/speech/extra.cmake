# The speech engine plays its samples through ALSA.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(${WS_TARGET} PUBLIC PkgConfig::ALSA)
