# The scale-service simulator these tests start is built with them.
add_dependencies(${WS_TEST_TARGET} scalesim)
