# Precompiled headers shared by every C++ target of the tree.
#
# qvf_precompile_headers() gives each target with C++ sources one of two precompiled headers,
# each built once and reused by all the others (REUSE_FROM):
#   qvf_pch_base  the standard library headers most files include
#   qvf_pch_test  the same and GoogleTest with GoogleMock, for the test programs (qvf_test), which
#                 are compiled with QVF_TEST_COMPILE_OPTIONS
# A precompiled header is only used when it was built with the very options of the file that
# includes it; every object of the tree is therefore position-independent (-fPIC), as Qt wants of
# the code that includes its headers anyway. A target with the property QVF_NO_PCH keeps none.
# Qt's headers are left out: they define macros (emit, slots, signals, foreach) that would then
# reach every file. Needs qvf_targets_below of cmake/QVFTargets.cmake.
set(QVF_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <deque> <filesystem> <fstream> <functional> <iostream> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <utility> <vector>)
set(QVF_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

function(qvf_pch_host name)
    cmake_parse_arguments(H "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
    file(WRITE ${source} "// The object that carries the precompiled header ${name}.\n")
    add_library(${name} OBJECT ${source})
    target_precompile_headers(${name} PRIVATE ${H_HEADERS})
    target_compile_options(${name} PRIVATE ${H_OPTIONS})
    if(H_LIBS)
        target_link_libraries(${name} PRIVATE ${H_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES QVF_NO_PCH ON)
endfunction()

function(qvf_precompile_headers)
    qvf_targets_below(${CMAKE_SOURCE_DIR} targets)
    set(hosts_made OFF)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(skip ${t} QVF_NO_PCH)
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
        if(skip OR own OR reused)
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        get_target_property(dir ${t} SOURCE_DIR)
        set(cxx OFF)
        foreach(s ${sources})
            if(s MATCHES "\\.(cpp|cc|cxx)$")
                set(cxx ON)
            elseif(s MATCHES "\\.c$")
                # C files of a C++ target: the precompiled header is C++.
                if(NOT IS_ABSOLUTE ${s})
                    set(s ${dir}/${s})
                endif()
                set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
        if(NOT cxx)
            continue()
        endif()
        if(NOT hosts_made)
            qvf_pch_host(qvf_pch_base HEADERS ${QVF_PCH_STD_HEADERS})
            qvf_pch_host(qvf_pch_test HEADERS ${QVF_PCH_STD_HEADERS} ${QVF_PCH_TEST_HEADERS}
                         LIBS GTest::gtest GTest::gmock OPTIONS ${QVF_TEST_COMPILE_OPTIONS})
            set(hosts_made ON)
        endif()
        get_target_property(test_program ${t} QVF_TEST_PROGRAM)
        if(test_program)
            target_precompile_headers(${t} REUSE_FROM qvf_pch_test)
        else()
            target_precompile_headers(${t} REUSE_FROM qvf_pch_base)
        endif()
    endforeach()
endfunction()
