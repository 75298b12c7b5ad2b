# The single-instance lock talks to a running instance over a local socket.
target_link_libraries(${WS_TARGET} PUBLIC Qt6::Network)
