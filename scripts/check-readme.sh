#!/usr/bin/env bash
# Runs every command of the README's ```sh blocks from the repository root, in the order they
# appear, as a new user would after ./run.sh: a fresh home folder, no XDG_RUNTIME_DIR, no
# settings file, standard input empty. A command passes when it ends with the status its comment
# names ("exit status N"; 0 when it names none) and prints no Qt warning about its runtime folder.
# A command whose comment says "the window" opens a window: it runs on Qt's offscreen platform
# and passes when it is still running after a few seconds (or ended with status 0); then it is
# stopped. ./test.sh runs this after the tests.
#     scripts/check-readme.sh [README file, default README.md]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readme="${1:-$root/README.md}"
window_seconds="${README_WINDOW_SECONDS:-8}"
command_seconds="${README_COMMAND_SECONDS:-900}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/qvf-readme-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/home"

# The commands: "line<TAB>command<TAB>comment", one a line.
mapfile -t commands < <(awk '
    /^```/ { if (inside) { inside = 0; next } if ($0 == "```sh") { inside = 1 } next }
    inside && $0 !~ /^[ \t]*(#|$)/ {
        line = $0; comment = ""
        if (match(line, /[ \t]#[ \t]/)) { comment = substr(line, RSTART + 1); line = substr(line, 1, RSTART - 1) }
        sub(/[ \t]+$/, "", line)
        printf "%d\t%s\t%s\n", NR, line, comment
    }' "$readme")
if [[ ${#commands[@]} -eq 0 ]]; then
    echo "check-readme: no command found in $readme" >&2
    exit 1
fi

failed=0
n=0
cd "$root" || exit 1
# The programs first, so that a window's few seconds are not spent on the build check.
if ! ./run.sh --build; then
    echo "check-readme: ./run.sh --build failed" >&2
    exit 1
fi
for entry in "${commands[@]}"; do
    IFS=$'\t' read -r line command comment <<<"$entry"
    n=$((n + 1))
    case "$command" in
    ./test.sh* | .ci/run*)
        echo "check-readme: line $line runs the tests themselves: $command" >&2
        failed=1
        continue
        ;;
    esac
    expect=0
    if [[ "$comment" =~ exit\ status\ ([0-9]+) ]]; then
        expect="${BASH_REMATCH[1]}"
    fi
    log="$scratch/command-$n.log"
    start=$SECONDS
    if [[ "$comment" == *"the window"* ]]; then
        env -u XDG_RUNTIME_DIR -u QVF_SETTINGS_FILE HOME="$scratch/home" QT_QPA_PLATFORM=offscreen \
            timeout "$window_seconds" bash -c "$command" </dev/null >"$log" 2>&1
        status=$?
        [[ $status -eq 124 ]] && status=0 # still running: the window is up
    else
        env -u XDG_RUNTIME_DIR -u QVF_SETTINGS_FILE HOME="$scratch/home" \
            timeout "$command_seconds" bash -c "$command" </dev/null >"$log" 2>&1
        status=$?
    fi
    problem=""
    if [[ $status -ne $expect ]]; then
        problem="exit status $status, the README says $expect"
    elif grep -q "XDG_RUNTIME_DIR\|QStandardPaths:" "$log"; then
        problem="Qt warned about its runtime folder"
    fi
    if [[ -n "$problem" ]]; then
        echo "FAILED  README.md:$line  $command  ($problem); its output:" >&2
        sed 's/^/    /' "$log" >&2
        failed=1
    else
        echo "ok      README.md:$line  $command  ($((SECONDS - start)) s)"
    fi
done
if [[ $failed -ne 0 ]]; then
    echo "check-readme: a README command does not work as written" >&2
    exit 1
fi
echo "check-readme: all $n commands of the README work as written"
