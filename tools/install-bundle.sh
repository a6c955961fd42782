#!/usr/bin/env bash
# Installs the built program as an updatable bundle: the folder
# <prefix>/Vesk with the executable "vesk", its web helper "vesk-web" and
# the description "bundle.json"
# (identifier and version). The updater replaces that folder as a whole, so
# it must be one the user may write; a program started from the build folder
# is never replaced.
set -euo pipefail
build="${1:?usage: install-bundle.sh BUILD_DIR [PREFIX]}"
prefix="${2:-$HOME/.local/opt}"
bundle="$prefix/Vesk"
mkdir -p "$prefix"
staging="$(mktemp -d "$prefix/.Vesk-install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/Vesk"
install -m 0755 "$build/src/app/vesk" "$staging/Vesk/vesk"
install -m 0755 "$build/src/app/vesk-web" "$staging/Vesk/vesk-web"
install -m 0644 "$build/bundle/bundle.json" "$staging/Vesk/bundle.json"
rm -rf "$bundle"
mv "$staging/Vesk" "$bundle"
echo "installed: $bundle/vesk"
