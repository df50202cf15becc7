#!/usr/bin/env bash
# Installs what is missing, builds the console compiler in Release and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/scripts/setup.sh"
qvf_ensure_packages
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target QVFCreatorCustomerApp >&2
exec "$build/QVFCreatorCustomerApp/QVFCreatorCustomerApp" "$@"
