# The test programs compile as unity builds: the sources of one program are compiled in batches of
# QVF_UNITY_TESTS_BATCH files, each batch as one translation unit, which takes about half the
# processor time of compiling them one by one (GoogleTest's templates and the tree's headers are
# read and instantiated once a batch). Files that define a name of their own that another file of
# the same program defines too (two anonymous namespaces with a `Bytes` or `kSource` of their own)
# cannot share a batch; they are listed here and compiled alone. A new test file that collides so
# shows at once as a redefinition: rename the helper or add the file below.
option(QVF_UNITY_TESTS "Compile the test programs as unity builds (cmake/UnityTests.cmake)" ON)
set(QVF_UNITY_TESTS_BATCH 16 CACHE STRING "Files per unity batch of a test program")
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
# QVF_UNITY_TESTS_ALONE stay out of the batches of every unity target.
function(qvf_unity_tests_alone)
    if(NOT QVF_UNITY_TESTS)
        return()
    endif()
    qvf_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(t ${targets})
        get_target_property(unity ${t} UNITY_BUILD)
        if(NOT unity)
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        get_target_property(dir ${t} SOURCE_DIR)
        foreach(s ${sources})
            get_filename_component(full ${s} ABSOLUTE BASE_DIR ${dir})
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${full})
            if(rel IN_LIST QVF_UNITY_TESTS_ALONE)
                set_source_files_properties(${full} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()
