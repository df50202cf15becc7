#!/usr/bin/env bash
# Makes the GDF database of the test town (a TeleAtlas road network of 23 line features: junctions,
# chains through pseudo nodes, one-way streets, a roundabout, turn bans of three to five parts, a
# ferry and a back road; see tests/gdf_builder/TeleAtlasTown.h) with the tests' GDF builder, in a
# folder of its own together with the permanent-ID store configuration a GDF run needs. Then
# compile it from that folder:
#
#     examples/gdf-town.sh [folder]          (default /tmp/qvf-town)
#     cd /tmp/qvf-town && "$OLDPWD/run.sh" -g town.db -o town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="${1:-/tmp/qvf-town}"
source "$root/scripts/setup.sh"
qvf_ensure_packages
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target gdf_network >&2
mkdir -p "$folder/work/Celdrith/BorderDB"
"$build/tests/gdf_builder/gdf_network" town "$folder/town.db"
# The TeleAtlas permanent-ID store: a SQLite file beside this configuration, made on first use.
printf '1\n0:sqlite:border.db\n' >"$folder/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg"
echo "Compile it with: cd $folder && $root/run.sh -g town.db -o town.qvf"
