# Each platform layer may add its own libraries in <layer>/extra.cmake
# (platform/widgets is a library of its own and is left out).
file(GLOB WS_PLATFORM_EXTRAS ${CMAKE_SOURCE_DIR}/platform/*/extra.cmake)
list(FILTER WS_PLATFORM_EXTRAS EXCLUDE REGEX "/platform/widgets/")
foreach(extra ${WS_PLATFORM_EXTRAS})
    include(${extra})
endforeach()
