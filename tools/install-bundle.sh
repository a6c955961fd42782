#!/usr/bin/env bash
# Installs the built program as an updatable bundle: the folder
# <prefix>/Vesk with the programs the build lists in bundle/programs (the
# tray program "vesk", its web helper "vesk-web" and the tunnel service
# "vesk-tunneld", which "vesk" finds beside itself) and the description
# "bundle.json" (identifier and version). The updater replaces that folder as
# a whole, so it must be one the user may write; the tunnel service is never
# run from it: its installation copies it into a folder of root's first.
# A program started from the build folder is never replaced.
set -euo pipefail
build="${1:?usage: install-bundle.sh BUILD_DIR [PREFIX]}"
prefix="${2:-$HOME/.local/opt}"
bundle="$prefix/Vesk"
programs="$build/bundle/programs"
[ -f "$programs" ] || { echo "no $programs: build first" >&2; exit 1; }
mkdir -p "$prefix"
staging="$(mktemp -d "$prefix/.Vesk-install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/Vesk"
while IFS= read -r program; do
    [ -n "$program" ] || continue
    install -m 0755 "$program" "$staging/Vesk/$(basename "$program")"
done <"$programs"
install -m 0644 "$build/bundle/bundle.json" "$staging/Vesk/bundle.json"
rm -rf "$bundle"
mv "$staging/Vesk" "$bundle"
echo "installed: $bundle/vesk"
