#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# Does nothing (and touches no network) when all of them are there.
qvf_ensure_packages() {
    local root missing=() p
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    while read -r p; do
        [[ -z "$p" || "$p" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done < "$root/scripts/packages.txt"
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update >&2 || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2 || return 1
}

# Sets XDG_RUNTIME_DIR, when it is not set, to a private folder of this user (Qt warns on every run
# without one): ${TMPDIR:-/tmp}/qvf-runtime-UID, made with mode 0700. A folder of that name that is
# a link, belongs to someone else or is open to others is not used; a new private one is made then.
qvf_runtime_dir() {
    [[ -n "${XDG_RUNTIME_DIR:-}" ]] && return 0
    local dir
    dir="${TMPDIR:-/tmp}/qvf-runtime-$(id -u)"
    [[ -e "$dir" || -L "$dir" ]] || mkdir -m 0700 "$dir" 2>/dev/null || true
    if [[ ! -d "$dir" || -L "$dir" || ! -O "$dir" || "$(stat -c %a "$dir")" != 700 ]]; then
        dir="$(mktemp -d "${TMPDIR:-/tmp}/qvf-runtime-XXXXXX")"
    fi
    export XDG_RUNTIME_DIR="$dir"
}
