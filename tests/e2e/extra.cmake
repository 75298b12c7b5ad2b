# The station program and its ticket templates that the site runs a copy of.
add_dependencies(${WS_TEST_TARGET} weighstation ws_templates)
