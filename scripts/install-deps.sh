#!/usr/bin/env bash
# Installs the Debian packages of scripts/apt-packages.txt that are not installed yet.
# A script that has run it already and starts others that run it too (scripts/test.sh) sets
# UPDATE_CHECKER_DEPS_CHECKED=1 in their environment, and they skip the check.
set -euo pipefail
[[ "${UPDATE_CHECKER_DEPS_CHECKED:-}" == 1 ]] && exit 0
here=$(cd "$(dirname "$0")" && pwd)

missing=()
while read -r package; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done < "$here/apt-packages.txt"

if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
