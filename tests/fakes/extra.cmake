# The loopback servers of the simulated site (sim/lib) serve the tests as real peers.
target_link_libraries(${WS_TARGET} PUBLIC ws_sim)
