# The spreadsheet application talks to the office through its component API.
# Its headers are generated from the installed type libraries at build time,
# and only the small library below is compiled with them.
set(WS_OFFICE_PROGRAM /usr/lib/libreoffice/program)
set(WS_OFFICE_SDK /usr/lib/libreoffice/sdk)
set(WS_UNO_INCLUDE ${CMAKE_BINARY_DIR}/uno-include)
set(WS_UNO_STAMP ${WS_UNO_INCLUDE}/com/sun/star/sheet/XSpreadsheetDocument.hpp)

add_custom_command(
    OUTPUT ${WS_UNO_STAMP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WS_UNO_INCLUDE}
    COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${WS_OFFICE_PROGRAM}
            ${WS_OFFICE_SDK}/bin/cppumaker -Gc -O${WS_UNO_INCLUDE}
            ${WS_OFFICE_PROGRAM}/types.rdb ${WS_OFFICE_PROGRAM}/types/offapi.rdb
    DEPENDS ${WS_OFFICE_PROGRAM}/types.rdb ${WS_OFFICE_PROGRAM}/types/offapi.rdb
    COMMENT "Generating the office API headers"
    VERBATIM)
add_custom_target(ws_uno_headers DEPENDS ${WS_UNO_STAMP})

# The office-facing sources leave ws_platform for a library of their own.
get_target_property(_ws_platform_srcs ${WS_TARGET} SOURCES)
set(_ws_uno_srcs ${_ws_platform_srcs})
list(FILTER _ws_uno_srcs INCLUDE REGEX "/platform/spreadsheet/uno/")
list(FILTER _ws_platform_srcs EXCLUDE REGEX "/platform/spreadsheet/uno/")
set_property(TARGET ${WS_TARGET} PROPERTY SOURCES ${_ws_platform_srcs})

add_library(ws_platform_uno STATIC ${_ws_uno_srcs})
add_dependencies(ws_platform_uno ws_uno_headers)
target_include_directories(ws_platform_uno PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(ws_platform_uno SYSTEM PRIVATE ${WS_OFFICE_SDK}/include ${WS_UNO_INCLUDE})
target_compile_definitions(ws_platform_uno PRIVATE LINUX UNX CPPU_ENV=gcc3 QT_NO_KEYWORDS)
# The office's start uses the process layer of the platform library, which in
# turn links this one: a cycle of static libraries that the linker resolves.
target_link_libraries(ws_platform_uno PRIVATE Qt6::Core ${WS_TARGET})
target_link_directories(ws_platform_uno INTERFACE ${WS_OFFICE_SDK}/lib)
target_link_libraries(ws_platform_uno INTERFACE uno_cppuhelpergcc3 uno_cppu uno_sal uno_salhelpergcc3
                      "-Wl,-rpath,${WS_OFFICE_PROGRAM}")
set_target_properties(ws_platform_uno PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(WS_SANITIZE)
    # The office's interface classes carry no type information this library
    # can see: the vptr check would report every call through them.
    target_compile_options(ws_platform_uno PRIVATE -fno-sanitize=vptr)
endif()
ws_warnings(ws_platform_uno)
target_link_libraries(${WS_TARGET} PUBLIC ws_platform_uno)
