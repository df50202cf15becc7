#!/usr/bin/env bash
# Makes the GDF database of the Navteq test town (a Navteq road network of eleven line features:
# functional road classes 0 to 4, a divided junction, a gate, a turn ban, lane connectivity on
# three roads, a tunnel and a ferry, and for the map drawing a motorway junction point, a lake
# and three built-up areas; see tests/gdf_builder/NavteqTown.h) with the tests' GDF
# builder, in a folder of its own together with what a GDF run needs beside it: a settings file
# whose BorderDbFolder names the folder of the permanent-ID store configuration, and the Navteq
# store configuration (a SQLite store, made on the first run). With "nl" the town lies in the
# Netherlands and comes with its Dutch postal-code file (nt-town-postal-codes.txt) and phoneme
# file (nt-town-phonemes.txt), which the settings file switches on for the geocoding. With "pois"
# the town has its named area (Muenchen, or Amsterdam with "nl") and its GDF POIs too
# (NavteqTown::AddPlacesAndPois); "nl" and "pois" may be given together, in either order. Then,
# from the repository root:
#
#     examples/nt-town.sh [folder] [nl] [pois]   (default /tmp/qvf-nt-town)
#     QVF_SETTINGS_FILE=/tmp/qvf-nt-town/settings.ini ./run.sh -g /tmp/qvf-nt-town/nt-town.db -o /tmp/qvf-nt-town/nt-town.qvf
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
place=
pois=
for option in "${@:2}"; do
    case "$option" in
    nl) place=nl ;;
    pois) pois=-pois ;;
    *)
        echo "usage: examples/nt-town.sh [folder] [nl] [pois]" >&2
        exit 2
        ;;
    esac
done
mkdir -p "${1:-/tmp/qvf-nt-town}"
folder="$(cd "${1:-/tmp/qvf-nt-town}" && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/build.sh"
qvf_ensure_packages
mkdir -p "$folder/store"
# The Navteq permanent-ID store: a SQLite file beside its configuration.
printf '1\n0:sqlite:border.db\n' >"$folder/store/BorderDB_Navteq2.cfg"
printf '[Software\\Tolvane\\QVFCreator\\Paths]\nBorderDbFolder=sz:%s/store/\n' "$folder" >"$folder/settings.ini"
if [[ "$place" == nl ]]; then
    qvf_gdf_network "nt-town-nl$pois" "$folder/nt-town.db"
    # The phoneme files of the Netherlands (country 31) below the phoneme data root, the Dutch
    # postal-code file switched on.
    printf 'PhonemDataRoot=sz:%s/\n' "$folder" >>"$folder/settings.ini"
    printf '[Software\\Tolvane\\QVFCreator\\ClusterDbConfig]\nuse_postal_codes_NL=dword:1\nPostalCodeFileNL=sz:%s/nt-town-postal-codes.txt\n' \
        "$folder" >>"$folder/settings.ini"
    printf '[Software\\Tolvane\\QVFCreator\\ClusterDbConfig\\PhonemFiles]\n31=sz:nt-town-phonemes.txt\n' >>"$folder/settings.ini"
else
    qvf_gdf_network "nt-town$pois" "$folder/nt-town.db"
fi
echo "Compile it with: QVF_SETTINGS_FILE=$(printf %q "$folder/settings.ini") ./run.sh -g $(printf %q "$folder/nt-town.db") -o $(printf %q "$folder/nt-town.qvf")"
