#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one for FUZZ_SECONDS seconds (default 20) over its saved corpus in
# fuzz/corpus/<target>/ (replayed first, never written; new inputs go to the build folder).
#   fuzz/run.sh [target...]      targets: csv_reader poi_validation xml_readers poi_cluster map_file
#                                name_index_exact name_index_tolerant map_cluster routing_cluster
#                                guidance_cluster road_names address_nodes (default: all)
# ./test.sh does not run this: it replays the same corpus deterministically as CTest tests.
# Environment: FUZZ_BUILD (default <repo>/build-fuzz), FUZZ_SECONDS, CXX_FUZZ (the compiler, default clang++).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"
cxx="${CXX_FUZZ:-clang++}"
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(csv_reader poi_validation xml_readers poi_cluster map_file name_index_exact
                                       name_index_tolerant map_cluster routing_cluster guidance_cluster road_names
                                       address_nodes)
mkdir -p "$build/obj"

flags=(-std=c++20 -O1 -g -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined -Wno-format-zero-length -I"$root" $(pkg-config --cflags Qt5Core expat))
libs=($(pkg-config --libs Qt5Core expat liblzma) -lcurl -lpthread)

# The library sources the targets need: the common library, the platform layer, the POI file
# checks (not the import, which needs the databases), the map file readers of the product and of
# the tests. They go into one archive, so each target links only what it uses.
mapfile -t sources < <(cd "$root" && find Platform Tailor VyCommon -name '*.cpp' | sort;
                       echo Configuration/POICsv/CsvHandler.cpp; echo Configuration/POICsv/CsvValidation.cpp
                       echo Export/ExportPOI/OnBPOIFormat.cpp; echo Export/Common/CompressionSupport.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBQVFCache.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBMapCluster.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.cpp
                       echo OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.cpp
                       # The map file dump's sources, as the CMake build lists them.
                       sed -n 's|^ *\${CMAKE_SOURCE_DIR}/\([^ )]*\.cpp\).*|\1|p' tests/qvf_frame/qvf_dump_sources.cmake)
objects=()
for src in "${sources[@]}"; do
    obj="$build/obj/$(echo "$src" | tr '/' '_').o"
    if [[ ! -f "$obj" || "$root/$src" -nt "$obj" ]] || \
       find "$root/VyCommon" "$root/Platform" "$root/Tailor" "$root/Configuration/POICsv" "$root/Export" \
            "$root/OnBMapServer" "$root/tests/qvf_frame" -name '*.h' -newer "$obj" | grep -q .; then
        "$cxx" "${flags[@]}" -c "$root/$src" -o "$obj"
    fi
    objects+=("$obj")
done
rm -f "$build/libfuzzdeps.a"
ar rcs "$build/libfuzzdeps.a" "${objects[@]}"

status=0
for t in "${targets[@]}"; do
    exe="$build/fuzz_$t"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_$t.cpp" "$build/libfuzzdeps.a" "${libs[@]}" -o "$exe"
    work="$build/corpus-$t"
    mkdir -p "$work"
    echo "== fuzz_$t: ${seconds}s over fuzz/corpus/$t" >&2
    if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
         "$exe" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
                -artifact_prefix="$build/crash-$t-" "$work" "$root/fuzz/corpus/$t" 2> "$build/fuzz_$t.log"; then
        echo "fuzz_$t FAILED; see $build/fuzz_$t.log and $build/crash-$t-*" >&2
        tail -40 "$build/fuzz_$t.log" >&2
        status=1
    else
        grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "$build/fuzz_$t.log" | tail -1 >&2 || true
    fi
done
exit $status
