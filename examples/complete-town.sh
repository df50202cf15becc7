#!/usr/bin/env bash
# Makes the GDF database of the complete TeleAtlas town (tests/gdf_builder/TeleAtlasCompleteTown.h:
# streets with house numbers on both sides in two municipalities of a state with three postal
# units and a built-up area, a motorway with RDS-TMC codes and access roads, a forest holding a
# lake holding an island, a park, a railway, POI point features tied to their roads, and a quarter
# of Springfield, Illinois) with the tests' GDF builder, in a folder of its own together with what
# a GDF run needs beside it: the exchange files of its German location table and the TeleAtlas
# permanent-ID store configuration (a SQLite store, made on the first run), both in the default
# folders below the data root, and a settings file whose DataRoot is the folder. A `-g` run of it
# writes every block of the map file. Then, from the repository root:
#
#     examples/complete-town.sh [folder]          (default /tmp/qvf-complete-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-complete-town/settings.ini ./run.sh -g /tmp/qvf-complete-town/complete-town.db -o /tmp/qvf-complete-town/complete-town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-/tmp/qvf-complete-town}"
folder="$(cd "${1:-/tmp/qvf-complete-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
# The database and, in work/Celdrith/TMC/German/TMC5_01/ beside it, the German location table.
qvf_gdf_network complete "$folder/complete-town.db"
mkdir -p "$folder/work/Celdrith/BorderDB"
printf '1\n0:sqlite:border.db\n' >"$folder/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nDataRoot=sz:%s/\n' "$folder" >"$folder/settings.ini"
echo "Compile it with: QVF_SETTINGS_FILE=$(printf %q "$folder/settings.ini") ./run.sh -g $(printf %q "$folder/complete-town.db") -o $(printf %q "$folder/complete-town.qvf")"
