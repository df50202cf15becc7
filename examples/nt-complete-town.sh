#!/usr/bin/env bash
# Makes the GDF database of the complete Navteq town (tests/gdf_builder/NavteqCompleteTown.h: the
# Navteq town of nt-town.sh grown by streets with house numbers on both sides in a second postal
# district, a forest and a park, RDS-TMC codes on its main road, and the named area Muenchen with
# three POI point features tied to their roads and areas, each shown by a virtual POI in the named
# area's administrative too) with the tests' GDF builder, in a folder of its own together with
# what a GDF run needs beside it: the exchange files of its German location table and the Navteq
# permanent-ID store configuration (a SQLite store, made on the first run), both in the default
# folders below the data root, and a settings file whose DataRoot is the folder. A `-g` run of it writes every block the Navteq import fills. Then, from
# the repository root:
#
#     examples/nt-complete-town.sh [folder]          (default /tmp/qvf-nt-complete-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-nt-complete-town/settings.ini ./run.sh -g /tmp/qvf-nt-complete-town/nt-complete-town.db -o /tmp/qvf-nt-complete-town/nt-complete-town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-/tmp/qvf-nt-complete-town}"
folder="$(cd "${1:-/tmp/qvf-nt-complete-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
# The database and, in work/Celdrith/TMC/German/TMC5_01/ beside it, the German location table.
qvf_gdf_network nt-complete "$folder/nt-complete-town.db"
mkdir -p "$folder/work/Celdrith/BorderDB"
printf '1\n0:sqlite:border.db\n' >"$folder/work/Celdrith/BorderDB/BorderDB_Navteq2.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nDataRoot=sz:%s/\n' "$folder" >"$folder/settings.ini"
echo "Compile it with: QVF_SETTINGS_FILE=$(printf %q "$folder/settings.ini") ./run.sh -g $(printf %q "$folder/nt-complete-town.db") -o $(printf %q "$folder/nt-complete-town.qvf")"
