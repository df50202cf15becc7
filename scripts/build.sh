#!/usr/bin/env bash
# The build steps of run.sh and test.sh (sourced, bash).
#
#   qvf_configure BUILD LOG CMAKE_ARGUMENT...
#       configures BUILD from the repository with clang (qvf_compilers below) and the arguments
#       (-G, -DNAME=VALUE ...) when it has
#       no build tree yet or when a -DNAME=VALUE of the arguments differs from BUILD's cache. Later
#       changes of a CMake file need no call: the build itself configures again then. The output
#       goes to LOG and is shown only when configuring fails.
#   qvf_build BUILD LOG [--announce TEXT] TARGET...
#       builds the targets in BUILD; the output goes to LOG and is shown (without the progress
#       lines) only when the build fails. With --announce, TEXT goes to standard error once the
#       build starts to compile or link anything.
#   qvf_gdf_network ARGUMENT...
#       builds the tests' GDF builder gdf_network in Release in build/ (configured when it has no
#       build tree yet) and runs it with the arguments: the examples write their databases so.

qvf_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# True when every -DNAME=VALUE (or -DNAME:TYPE=VALUE) argument matches the cache of BUILD.
qvf_cache_matches() {
    local cache="$1/CMakeCache.txt" arg setting name line
    shift
    [[ -f "$cache" && -f "$(dirname "$cache")/build.ninja" ]] || return 1
    for arg in "$@"; do
        [[ "$arg" == -D*=* ]] || continue
        setting="${arg#-D}"
        name="${setting%%=*}"
        name="${name%%:*}"
        line="$(grep -m1 -E "^${name}:[A-Z]+=" "$cache")" || return 1
        [[ "${line#*=}" == "${setting#*=}" ]] || return 1
    done
}

# Every build tree is compiled by clang: it compiles this tree in about half the processor time
# GCC 12 takes (the Release build and the sanitizer build alike), which keeps ./test.sh within its
# time on two cores, and its sanitizers find what GCC's miss (a float-to-integer overflow among
# them). The packages come with scripts/packages.txt (clang, lld, libclang-rt-14-dev).
qvf_compilers=(-DCMAKE_C_COMPILER=/usr/bin/clang -DCMAKE_CXX_COMPILER=/usr/bin/clang++)

qvf_configure() {
    local build="$1" log="$2"
    shift 2
    set -- "${qvf_compilers[@]}" "$@"
    qvf_cache_matches "$build" "$@" && return 0
    # A tree configured with other compilers cannot change them in place: it starts again.
    if [[ -f "$build/CMakeCache.txt" ]] && ! qvf_cache_matches "$build" "${qvf_compilers[@]}"; then
        rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    fi
    mkdir -p "$build"
    if ! cmake -S "$qvf_root" -B "$build" "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "Configuring $build failed; the output is in $log" >&2
        return 1
    fi
}

qvf_build() {
    local build="$1" log="$2" announce="" status=0 builder watcher
    shift 2
    if [[ "${1:-}" == --announce ]]; then
        announce="$2"
        shift 2
    fi
    cmake --build "$build" --target "$@" >"$log" 2>&1 &
    builder=$!
    # A build with anything to compile is announced; an up-to-date tree says nothing. (The
    # watcher's sleeps keep no handle on standard error: a caller reading it need not wait.)
    if [[ -n "$announce" ]]; then
        (
            while kill -0 "$builder" 2>/dev/null; do
                if grep -qE '^\[[0-9]+/[0-9]+\] (Building|Linking|Automatic|Re-running)' "$log" 2>/dev/null; then
                    echo "$announce" >&3
                    break
                fi
                sleep 0.3 3>&-
            done
        ) 3>&2 >/dev/null 2>&1 &
        watcher=$!
    fi
    wait "$builder" || status=$?
    if [[ -n "$announce" ]]; then
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || true
    fi
    if [[ $status -ne 0 ]]; then
        grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" >&2
        echo "The build in $build failed; the whole output is in $log" >&2
        return 1
    fi
}

qvf_gdf_network() {
    local build="$qvf_root/build"
    qvf_configure "$build" "$build/run-configure.log" -G Ninja -DCMAKE_BUILD_TYPE=Release || return 1
    qvf_build "$build" "$build/gdf-town-build.log" \
        --announce "Building the GDF builder (output in build/gdf-town-build.log) ..." gdf_network || return 1
    "$build/tests/gdf_builder/gdf_network" "$@"
}
