# The loopback servers of the simulated site (sim/lib) serve the tests as real peers.
target_link_libraries(${WS_TARGET} PUBLIC ws_sim)

# cpp-httplib from Debian is a compiled library (libcpp-httplib.so) whose
# header must see the same feature macros it was built with: take both from
# its pkg-config file.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(${WS_TARGET} PUBLIC PkgConfig::CPPHTTPLIB)
