#!/usr/bin/env bash
# Makes the GDF database of the TMC test town (a TeleAtlas motorway of 70 segments with an access
# road at every junction and a ring road, in Germany and Austria, with address data and RDS-TMC
# references; see tests/gdf_builder/TeleAtlasTmcTown.h) with the tests' GDF builder, in a folder
# of its own together with what a GDF run needs beside it: the exchange files of its German
# location table, the TeleAtlas permanent-ID store configuration (a SQLite store, made on the
# first run), both in the default folders below the data root, and a settings file whose DataRoot
# is the folder. Then, from the repository root:
#
#     examples/tmc-town.sh [folder]          (default /tmp/qvf-tmc-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-tmc-town/settings.ini ./run.sh -g /tmp/qvf-tmc-town/tmc-town.db -o /tmp/qvf-tmc-town/tmc-town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-/tmp/qvf-tmc-town}"
folder="$(cd "${1:-/tmp/qvf-tmc-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
# The database and, in work/Celdrith/TMC/German/TMC5_01/ beside it, the German location table.
qvf_gdf_network tmc "$folder/tmc-town.db"
mkdir -p "$folder/work/Celdrith/BorderDB"
printf '1\n0:sqlite:border.db\n' >"$folder/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nDataRoot=sz:%s/\n' "$folder" >"$folder/settings.ini"
echo "Compile it with: QVF_SETTINGS_FILE=$(printf %q "$folder/settings.ini") ./run.sh -g $(printf %q "$folder/tmc-town.db") -o $(printf %q "$folder/tmc-town.qvf")"
