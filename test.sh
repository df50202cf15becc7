#!/usr/bin/env bash
# Installs what is missing, builds every program in Release with warnings as errors (build/, as
# ./run.sh builds them), builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-test/), runs every test through CTest and then every command of the README
# (scripts/check-readme.sh). Exits non-zero when anything fails; prints the time of each step.
# From a clean clone the whole must stay under 20 minutes on two cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
jobs="$(nproc)"
steps=()
# The processor time (user and system, whole seconds) of every command this script waited for so
# far, the compilers below the builds included, in $cpu: a step's share shows what it costs on any
# number of cores. (`times` must run in this shell itself, not in a command substitution.)
times_file="$(mktemp "${TMPDIR:-/tmp}/qvf-test-times-XXXXXX")"
cpu=0
cpu_seconds() {
    times >"$times_file"
    cpu="$(tail -n 1 "$times_file" | awk '{
        s = 0
        for (i = 1; i <= NF; i++) { split($i, ms, "m"); s += ms[1] * 60 + ms[2] }
        printf "%d", s }')"
}
step_start=$SECONDS
step_cpu=0
step_done() {
    local wall=$((SECONDS - step_start))
    cpu_seconds
    steps+=("$(printf '%-34s %3d:%02d  %4d:%02d' "$1" $((wall / 60)) $((wall % 60)) \
        $(((cpu - step_cpu) / 60)) $(((cpu - step_cpu) % 60)))")
    step_start=$SECONDS
    step_cpu=$cpu
}
report_steps() {
    [[ ${#steps[@]} -eq 0 ]] && return
    echo "test.sh steps ($jobs jobs)                   wall  processor"
    printf '  %s\n' "${steps[@]}"
}
trap 'report_steps; rm -f "$times_file"' EXIT

# The programs in Release: only what ./run.sh builds (no tests), with warnings as errors.
release="$root/build"
mkdir -p "$release"
qvf_configure "$release" "$release/run-configure.log" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVF_WERROR=ON
cmake --build "$release" -j "$jobs" --target programs
step_done "Release build of the programs"

# The benchmarks have no tests: the Release step builds them (warnings as errors), this one leaves
# them out. Line tables only (-g1): sanitizer reports keep file and line. The sanitizer build compiles at
# QVF_SANITIZE_OPTIMIZE (-O0 with clang, see CMakeLists.txt), which wins over the -O1 given here as the
# shared developer builds give it.
build="$root/build-test"
qvf_configure "$build" "$build/test-configure.log" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DQVF_SANITIZE=ON -DQVF_WERROR=ON -DQVF_BENCH=OFF
cmake --build "$build" -j "$jobs"
step_done "sanitizer build of the tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Two tests more than processors: several tests spend part of their time waiting for the programs
# they start, for a window or for the clock (a rerun in a later second), and on two processors the
# others keep both busy meanwhile. The costliest tests start first (COST in their CMakeLists.txt).
ctest --test-dir "$build" --output-on-failure -j "$((jobs + 2))"
step_done "tests"

# Every command of the README, as a user runs it after ./run.sh.
"$root/scripts/check-readme.sh"
step_done "README commands"
