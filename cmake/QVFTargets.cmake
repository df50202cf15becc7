include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# qvf_library(NAME [DIRS dir...] [FILES glob...] [EXCLUDE glob...] LIBS lib...)
# A static library from every .cpp below the named folders and every file the FILES patterns
# (relative to the source root) match, less the files the EXCLUDE patterns match. A library
# without sources yet becomes an interface library, so the tree configures at every stage of
# the work.
function(qvf_library name)
    cmake_parse_arguments(Q "" "" "DIRS;FILES;EXCLUDE;LIBS" ${ARGN})
    set(srcs "")
    foreach(d ${Q_DIRS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.c)
        list(APPEND srcs ${found})
    endforeach()
    foreach(pattern ${Q_FILES})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
        list(APPEND srcs ${found})
    endforeach()
    foreach(pattern ${Q_EXCLUDE})
        file(GLOB drop CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
        if(drop)
            list(REMOVE_ITEM srcs ${drop})
        endif()
    endforeach()
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${Q_LIBS})
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${Q_LIBS})
    endif()
endfunction()

# qvf_test(NAME SOURCES src... LIBS lib... [LABELS l...] [TIMEOUT s] [COST s])
# One GoogleTest program, registered with CTest as a single test that runs all its cases. COST is
# about its wall seconds under the sanitizers: a CTest run without timings of its own yet (a clean
# clone) starts the costliest tests first, so that the long ones do not run alone at the end.
function(qvf_test name)
    cmake_parse_arguments(Q "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${Q_SOURCES})
    target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    # Test code is compiled with options of its own (see QVF_TEST_COMPILE_OPTIONS at the top).
    target_compile_options(${name} PRIVATE ${QVF_TEST_COMPILE_OPTIONS})
    set_target_properties(${name} PROPERTIES QVF_TEST_PROGRAM ON)
    qvf_unity_test(${name})
    target_compile_definitions(${name} PRIVATE QVF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT Q_TIMEOUT)
        set(Q_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT})
    if(Q_COST)
        set_tests_properties(${name} PROPERTIES COST ${Q_COST})
    endif()
    # Each test program gets a scratch folder of its own inside the build tree, so that fixed
    # file names of a test never meet those of another build (a second checkout, a parallel run).
    set(scratch "${CMAKE_BINARY_DIR}/test-scratch/${name}")
    file(MAKE_DIRECTORY "${scratch}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${scratch}/")
    if(Q_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${Q_LABELS}")
    endif()
endfunction()

# qvf_programs(TARGET name PROGRAMS target... DIRS dir...)
# The custom target `name` builds the named programs and every executable defined below the
# folders DIRS (the benchmarks); ${CMAKE_BINARY_DIR}/programs.txt lists each one's name and file,
# a tab between them, one a line (./run.sh starts a program by its name from it).
function(qvf_programs)
    cmake_parse_arguments(Q "" "TARGET" "PROGRAMS;DIRS" ${ARGN})
    set(found "")
    foreach(p ${Q_PROGRAMS})
        if(TARGET ${p})
            list(APPEND found ${p})
        else()
            message(WARNING "qvf_programs: no program target ${p}")
        endif()
    endforeach()
    foreach(d ${Q_DIRS})
        qvf_executables_below(${d} below)
        list(APPEND found ${below})
    endforeach()
    list(REMOVE_DUPLICATES found)
    add_custom_target(${Q_TARGET})
    set(lines "")
    foreach(p ${found})
        add_dependencies(${Q_TARGET} ${p})
        string(APPEND lines "${p}\t$<TARGET_FILE:${p}>\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${lines}")
endfunction()

# Sets ${out} to every target defined in the folder dir (a source folder already added) and in
# the folders below it.
function(qvf_targets_below dir out)
    get_property(result DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        qvf_targets_below(${child} below)
        list(APPEND result ${below})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sets ${out} to the executables below the folder dir, less those excluded from the default build.
function(qvf_executables_below dir out)
    qvf_targets_below(${dir} targets)
    set(result "")
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
        if(type STREQUAL "EXECUTABLE" AND NOT excluded)
            list(APPEND result ${t})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# qvf_starts_often(target...): programs the tests start many times (the console compiler, the
# cluster dump). With the sanitizers, the metadata of every global and check site makes a
# position-independent program carry about 1.4 million relocations that the loader applies at every
# start (0.35 s of processor time for the console program); linked at a fixed address it starts in
# half the time. The code stays position-independent (-fPIC). Not for the programs with windows:
# LeakSanitizer then takes the Qt platform plugin's screen for a leak.
function(qvf_starts_often)
    if(QVF_SANITIZE)
        foreach(t ${ARGN})
            target_link_options(${t} PRIVATE -no-pie)
        endforeach()
    endif()
endfunction()

# qvf_fast_allocator(target...): programs whose runs allocate and free many small objects on
# several threads at once (the console compiler and the benchmarks that run it in their own
# process). They allocate through jemalloc (package libjemalloc-dev), whose per-thread caches
# serve such runs with about a tenth less processor time than the C library's allocator, at the
# same peak memory. Left out with a sanitizer (which brings an allocator of its own: with
# -fsanitize= in the compiler flags, or QVF_SANITIZE) and with -DQVF_JEMALLOC=OFF.
find_library(QVF_JEMALLOC_LIBRARY NAMES jemalloc)
function(qvf_fast_allocator)
    if(NOT QVF_JEMALLOC OR QVF_SANITIZE OR "${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize=")
        return()
    endif()
    if(NOT QVF_JEMALLOC_LIBRARY)
        message(WARNING "jemalloc not found (package libjemalloc-dev): the programs use the C library's allocator")
        return()
    endif()
    foreach(t ${ARGN})
        target_link_libraries(${t} PRIVATE ${QVF_JEMALLOC_LIBRARY})
    endforeach()
endfunction()
