# The transfer and ship tickets are tested here.
target_link_libraries(${WS_TEST_TARGET} PRIVATE ws_tickets)
