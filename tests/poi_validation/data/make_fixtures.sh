#!/usr/bin/env bash
# Writes the POI validation fixtures of this folder. Each file is named by what it holds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
H='CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent'
R='DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;030 123;1;77;;'
: > std-empty.csv
printf '%s\n' "$H" > std-header-only.csv
printf '%s\n%s\n%s\n' "$H" "$R" 'FRA;7;"Chez; Paul";75001;Paris;Rue;1;2.35;48.85;;0;;T;x' > std-2-rows-valid.csv
printf '%s\n%s' "$H" "$R" > std-1-row-no-final-newline.csv
printf '%s\r\n%s\r\n' "$H" "$R" > std-1-row-crlf.csv
printf '\n%s\n%s\n' 'CountryCode;Type;Name' "$R" > std-blank-first-line-short-header.csv
printf '%s\n%s\n\n%s\n' "$H" "$R" 'DEU;;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;;1;;;' > std-blank-line-then-empty-type-line4.csv
printf '%s\n%s\n' "$H" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;030 123;1;77;' > std-row-13-fields.csv
printf '%s\n%s\n' "$H" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;030 123;1;77;;;' > std-row-15-fields.csv
printf '%s\n%s\n' "$H" ';5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;;1;;;' > std-empty-country.csv
printf '%s\n%s\n' "$H" 'DEU;;Cafe;10115;Berlin;Hauptstr.;5;13,4;;;1;;;' > std-empty-type-and-latitude.csv
printf '%s\n%s\n%s\n%s\n%s\n' "$H" "$R" "$R" "$R" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;;;;;' > std-line5-empty-importance.csv
printf '%s\n%s\n' "$H" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;;52,5;;1;;;' > std-empty-longitude.csv
printf '%s\n%s\n' "$H" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;   ;;1;;;' > std-blank-latitude.csv
printf '%s\n%s\n' "$H" 'DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;;;;;;;' > std-empty-longitude-and-importance.csv
printf '%s\n%s\n' "$H" 'DEU;abc;Caf\xe9;;;;;x;y;0301234/5;z;q;B;0A1' > std-bad-content-present-fields.csv
printf '13.4,52.5,Cafe\n' > nonstd-3-fields.csv
printf '; comment\n;another\n' > nonstd-comments-only.csv
: > nonstd-empty.csv
printf '13.4,52.5\n' > nonstd-row-2-fields.csv
printf '1,2,3,4,5,6,7,8,9,10,11,12,13\n' > nonstd-row-13-fields.csv
printf '; header comment\n13.4,,Cafe\n' > nonstd-empty-latitude-line2.csv
printf '13.4,52.5,  \n' > nonstd-blank-name.csv
printf ',52.5,Cafe\n' > nonstd-empty-longitude.csv
printf 'single\n\n13.4,52.5,Cafe,42,FRA,75001,Paris,Rue,1,1,0301,77\n' > nonstd-single-field-skipped-then-12-fields.csv
