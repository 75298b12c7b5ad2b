# The loopback servers of the simulated site (sim/lib) serve the tests as real
# peers; cpp-httplib and libmodbus come with them.
target_link_libraries(${WS_TARGET} PUBLIC ws_sim)
