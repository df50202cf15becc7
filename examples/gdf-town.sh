#!/usr/bin/env bash
# Makes the GDF database of the test town (a TeleAtlas road network of 23 line features: junctions,
# chains through pseudo nodes, one-way streets, a roundabout, turn bans of three to five parts, a
# ferry and a back road; see tests/gdf_builder/TeleAtlasTown.h) with the tests' GDF builder, in a
# folder of its own together with what a GDF run needs beside it: a settings file whose
# BorderDbFolder names the folder of the permanent-ID store configuration, and that configuration
# (a SQLite store, made on the first run). Then, from the repository root:
#
#     examples/gdf-town.sh [folder]          (default /tmp/qvf-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-town/settings.ini ./run.sh -g /tmp/qvf-town/town.db -o /tmp/qvf-town/town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-/tmp/qvf-town}"
folder="$(cd "${1:-/tmp/qvf-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
qvf_gdf_network town "$folder/town.db"
mkdir -p "$folder/store"
# The TeleAtlas permanent-ID store: a SQLite file beside its configuration.
printf '1\n0:sqlite:border.db\n' >"$folder/store/BorderDB_TeleAtlas.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nBorderDbFolder=sz:%s/store/\n' "$folder" >"$folder/settings.ini"
echo "Compile it with: QVF_SETTINGS_FILE=$(printf %q "$folder/settings.ini") ./run.sh -g $(printf %q "$folder/town.db") -o $(printf %q "$folder/town.qvf")"
