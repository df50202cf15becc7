# Sources of the map file dump: the tests' readers and one file per block. A block added to the
# dump adds its file here. They are compiled once, into the library qvf_map_readers
# (tests/qvf_frame/CMakeLists.txt), which the tool qvf_dump, its tests, the map file fuzz target and
# the tests that read whole map files link.
set(QVF_DUMP_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_drawing.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_geocoding.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_pois.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_routing.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_summary.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_dump_tmc.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_file_reader.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_geocoding_reader.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_map_pois.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_map_reader.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_map_routing.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_name_index_reader.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_routing_reader.cpp
    ${CMAKE_SOURCE_DIR}/tests/qvf_frame/qvf_tmc_reader.cpp)
