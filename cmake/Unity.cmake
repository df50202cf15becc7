# Unity builds: the sources of a target are compiled in batches, each batch as one translation unit,
# which reads and instantiates the tree's headers, GoogleTest's templates and the standard library
# once a batch instead of once a file.
#
# The test programs compile in batches of QVF_UNITY_TESTS_BATCH files, which takes about half the
# processor time of compiling them one by one. Files that define a name of their own that another
# file of the same program defines too (two anonymous namespaces with a `Bytes` or `kSource` of their
# own) cannot share a batch; they are listed here and compiled alone. A new test file that collides
# so shows at once as a redefinition: rename the helper or add the file below.
#
# The libraries and the programs other than the tests (QVF_UNITY_LIBRARIES) compile in batches of
# QVF_UNITY_LIBRARIES_BATCH files: about a quarter of the processor time of compiling them one by
# one, in the Release build and the sanitizer build alike. Their files keep their file-local
# helpers (anonymous namespaces, static functions) under names no other file of the same target
# uses: a collision with the same signature shows as a redefinition, but an overload of another
# signature would silently serve the calls of the other file. A file with a using-directive at file
# scope (`using namespace onbpoi;`) would carry it into the files after it in its batch: such a file
# is compiled alone (qvf_unity_batches below finds them). Every file still compiles on its own
# (QVF_UNITY_LIBRARIES=OFF builds file by file).
option(QVF_UNITY_TESTS "Compile the test programs as unity builds (cmake/Unity.cmake)" ON)
option(QVF_UNITY_LIBRARIES "Compile the libraries and the other programs as unity builds (cmake/Unity.cmake)" ON)
set(QVF_UNITY_TESTS_BATCH 16 CACHE STRING "Files per unity batch of a test program")
set(QVF_UNITY_LIBRARIES_BATCH 16 CACHE STRING "Files per unity batch of a library or another program")
set(QVF_UNITY_TESTS_ALONE
    tests/cluster_records/routing_node_test.cpp
    tests/gdf_compile/complete_town_test.cpp
    tests/gdf_compile/nt_town_compile_test.cpp
    tests/qvf_frame/export_controller_test.cpp
    tests/console/driver_test.cpp
    tests/console/faults_test.cpp
    tests/gdf_compile/map_town.cpp
    tests/navteq_proxies/area_hierarchy_test.cpp
    tests/navteq_proxies/road_element_areas_test.cpp
    tests/qvf_frame/btree_test.cpp
    tests/qvf_frame/counter_test.cpp
    tests/qvf_frame/qvf_routing_reader.cpp
    tests/qvf_frame/qvf_tmc_reader.cpp
    tests/routing_export/guidance_cluster_test.cpp
    tests/routing_export/road_names_test.cpp
    tests/routing_import/ClusterDump.cpp
    tests/routing_import/driver_steps_test.cpp
    tests/routing_import/teleatlas_network_test.cpp
    tests/synctool_client/settings_files_test.cpp
    tests/synctool_install/navman_test.cpp
    tests/synctool_install/vestrel_test.cpp
    tests/teleatlas_proxies/area_proxy_test.cpp
    tests/teleatlas_proxies/road_element_areas_test.cpp
    tests/vycommon_core/tracer_test.cpp)

# Makes the test program `name` a unity build.
function(qvf_unity_test name)
    if(QVF_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QVF_UNITY_TESTS_BATCH})
    endif()
endfunction()

# Once every target is defined (sources added later with target_sources included): the files of
# QVF_UNITY_TESTS_ALONE stay out of the batches of every test program; every library and program
# that is not a test program (qvf_test) and has more than one C++ source becomes a unity build,
# less its files with a using-directive at file scope.
function(qvf_unity_batches)
    qvf_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(test_program ${t} QVF_TEST_PROGRAM)
        get_target_property(unity ${t} UNITY_BUILD)
        if(test_program AND NOT unity)
            continue()
        endif()
        if(NOT test_program AND (unity OR NOT QVF_UNITY_LIBRARIES))
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        get_target_property(dir ${t} SOURCE_DIR)
        set(cxx "")
        foreach(s ${sources})
            if(s MATCHES "\\.(cpp|cc|cxx)$")
                get_filename_component(full ${s} ABSOLUTE BASE_DIR ${dir})
                list(APPEND cxx ${full})
            endif()
        endforeach()
        if(NOT test_program)
            list(LENGTH cxx count)
            if(count LESS 2)
                continue()
            endif()
            set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QVF_UNITY_LIBRARIES_BATCH})
        endif()
        foreach(full ${cxx})
            if(test_program)
                file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${full})
                set(alone OFF)
                if(rel IN_LIST QVF_UNITY_TESTS_ALONE)
                    set(alone ON)
                endif()
            else()
                file(STRINGS ${full} alone REGEX "^using namespace ")
            endif()
            if(alone)
                set_source_files_properties(${full} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()
