# The card forms are driven by key clicks as the card reader types them.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${WS_TEST_TARGET} PRIVATE Qt6::Test)
# The shift tare slip is printed once on the real office, as the ticket tests do.
target_sources(${WS_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/tickets/OfficeFixture.cpp)
# The main-form tests start the scale-service simulator.
add_dependencies(${WS_TEST_TARGET} scalesim)
