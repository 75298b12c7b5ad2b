# The back-end and scale service are served with cpp-httplib (a compiled library
# on Debian whose header must see the feature macros it was built with: both
# come from its pkg-config file), the PLC with libmodbus.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(${WS_TARGET} PUBLIC PkgConfig::CPPHTTPLIB PkgConfig::MODBUS)
