# Checks the runtime folder CTest gives the tests (TestRuntimeDir.cmake in the build tree):
#   cmake -DEXPECTED=<folder> -P cmake/CheckRuntimeDir.cmake
# XDG_RUNTIME_DIR must name that folder, and the folder must be the user's own with mode 0700.
if(NOT DEFINED ENV{XDG_RUNTIME_DIR})
    message(FATAL_ERROR "XDG_RUNTIME_DIR is not set for the tests")
endif()
if(NOT "$ENV{XDG_RUNTIME_DIR}" STREQUAL "${EXPECTED}")
    message(FATAL_ERROR "XDG_RUNTIME_DIR is $ENV{XDG_RUNTIME_DIR}, not ${EXPECTED}")
endif()
if(NOT IS_DIRECTORY "${EXPECTED}" OR IS_SYMLINK "${EXPECTED}")
    message(FATAL_ERROR "${EXPECTED} is not a folder")
endif()
execute_process(COMMAND stat -c "%a %u" "${EXPECTED}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "700 ${uid}")
    message(FATAL_ERROR "${EXPECTED} has mode and owner ${mode}, not 700 ${uid}")
endif()
message("XDG_RUNTIME_DIR ${EXPECTED}: private to user ${uid}")
