# Runs a replay program that must fail and checks how:
#   cmake -DPROGRAM=... -DARGS="a;b" -DARTIFACTS=dir -DEXPECT=crash|usage [-DCONTENT=text] -P expect_failure.cmake
# crash: the program dies (signal or non-zero status other than 2) and leaves exactly one failing
#        input in ARTIFACTS, with CONTENT when given, or differing from NOT_CONTENT when given.
# usage: the program exits with status 2 and leaves nothing.
file(REMOVE_RECURSE ${ARTIFACTS})
file(MAKE_DIRECTORY ${ARTIFACTS})
execute_process(COMMAND ${PROGRAM} --artifacts ${ARTIFACTS} ${ARGS} RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
file(GLOB saved ${ARTIFACTS}/crash-*)
list(LENGTH saved count)
if(EXPECT STREQUAL "usage")
    if(NOT result STREQUAL "2" OR NOT count EQUAL 0)
        message(FATAL_ERROR "expected status 2 and no saved input, got '${result}' and ${count} files\n${err}")
    endif()
    return()
endif()
if(result STREQUAL "0" OR result STREQUAL "2")
    message(FATAL_ERROR "expected the program to die on an input, got status '${result}'\n${out}${err}")
endif()
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one saved failing input, found ${count}\n${err}")
endif()
file(READ ${saved} content)
if(DEFINED CONTENT AND NOT content STREQUAL CONTENT)
    message(FATAL_ERROR "saved input is '${content}', expected '${CONTENT}'")
endif()
if(DEFINED NOT_CONTENT AND content STREQUAL NOT_CONTENT)
    message(FATAL_ERROR "saved input is the unmutated corpus file '${content}'")
endif()
if(NOT err MATCHES "failing input saved as ${saved}")
    message(FATAL_ERROR "the saved input is not named on stderr\n${err}")
endif()
