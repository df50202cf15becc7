#!/usr/bin/env bash
# Makes the GDF database of the Navteq test town (a Navteq road network of eleven line features:
# functional road classes 0 to 4, a divided junction, a gate, a turn ban, lane connectivity on
# three roads, a tunnel and a ferry, and for the map drawing a motorway junction point, a lake
# and three built-up areas; see tests/gdf_builder/NavteqTown.h) with the tests' GDF
# builder, in a folder of its own together with what a GDF run needs beside it: a settings file
# whose BorderDbFolder names the folder of the permanent-ID store configuration, and the Navteq
# store configuration (a SQLite store, made on the first run). With "pois" after the folder, the
# town has its named area Muenchen and its GDF POIs too (NavteqTown::AddPlacesAndPois). Then, from
# the repository root:
#
#     examples/nt-town.sh [folder [pois]]   (default /tmp/qvf-nt-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-nt-town/settings.ini ./run.sh -g /tmp/qvf-nt-town/nt-town.db -o /tmp/qvf-nt-town/nt-town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-/tmp/qvf-nt-town}"
folder="$(cd "${1:-/tmp/qvf-nt-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
network=nt-town
[[ "${2:-}" == pois ]] && network=nt-town-pois
qvf_gdf_network "$network" "$folder/nt-town.db"
mkdir -p "$folder/store"
# The Navteq permanent-ID store: a SQLite file beside its configuration.
printf '1\n0:sqlite:border.db\n' >"$folder/store/BorderDB_Navteq2.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nBorderDbFolder=sz:%s/store/\n' "$folder" >"$folder/settings.ini"
echo "Compile it with: QVF_SETTINGS_FILE=$folder/settings.ini ./run.sh -g $folder/nt-town.db -o $folder/nt-town.qvf"
