# Files are shown selected through the desktop's file manager on the session bus.
target_link_libraries(${WS_TARGET} PUBLIC Qt6::DBus)
