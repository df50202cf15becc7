#!/usr/bin/env bash
# Installs what is missing, builds every program in Release (build/) and starts one of them.
#
#   ./run.sh [ARGS...]              the console compiler QVFCreatorCustomerApp with ARGS
#   ./run.sh PROGRAM [ARGS...]      the program of that name (./run.sh --list names them)
#   ./run.sh --build                builds only
#   ./run.sh --list                 the programs and their paths (also in build/programs.txt)
#
# CMake configures build/ only when it is missing (the build itself configures again when a CMake
# file changed). The build's output goes to build/run-build.log and is shown only when it fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
build="$root/build"
mkdir -p "$build"
qvf_configure "$build" "$build/run-configure.log" -G Ninja -DCMAKE_BUILD_TYPE=Release
qvf_build "$build" "$build/run-build.log" --announce "Building the programs in Release (output in build/run-build.log) ..." \
    programs
qvf_runtime_dir

# The program named by the first argument, else the console compiler.
programs="$build/programs.txt"
case "${1:-}" in
--build)
    exit 0
    ;;
--list)
    column -t -s $'\t' "$programs" 2>/dev/null || tr '\t' ' ' <"$programs"
    exit 0
    ;;
esac
program="$(awk -F '\t' -v name="${1:-}" '$1 == name { print $2 }' "$programs")"
if [[ -n "$program" ]]; then
    shift
else
    program="$(awk -F '\t' '$1 == "QVFCreatorCustomerApp" { print $2 }' "$programs")"
fi
exec "$program" "$@"
