# The simulator programs these tests start are built with them.
add_dependencies(${WS_TEST_TARGET} platecam plc backend)
