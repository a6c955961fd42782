#!/usr/bin/env bash
# Installs what tools/debian-packages.txt lists, and the Russian locale the
# tests switch to. Does nothing (and never calls apt-get) when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t wanted < <(grep -v '^#' tools/debian-packages.txt | sed '/^\s*$/d')
# One question to the package database for the whole list: it answers for
# each package it knows (and fails for one it does not, which is missing).
declare -A installed=()
while read -r status name; do
    [ "$status" = installed ] && installed["$name"]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
