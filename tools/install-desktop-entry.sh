#!/usr/bin/env bash
# Declares the program to the user's desktop: a desktop entry that opens the
# "quelt" and "vesk" URL schemes with it, made the default handler of both.
# Usage: install-desktop-entry.sh PROGRAM [TEMPLATE]
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
program="$(realpath "${1:?usage: install-desktop-entry.sh PROGRAM [TEMPLATE]}")"
template="${2:-$(dirname "$0")/../src/app/app.quelt.mac.desktop.in}"
name=app.quelt.mac.desktop
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
config="${XDG_CONFIG_HOME:-$HOME/.config}"

# The Exec key quotes the program (inside double quotes '"', '`', '$' and
# '\' are escaped, '%' is doubled); the key's value is itself an escaped
# string, so every backslash is doubled once more.
quoted="$program"
quoted="${quoted//\\/\\\\}"
quoted="${quoted//\"/\\\"}"
quoted="${quoted//\`/\\\`}"
quoted="${quoted//\$/\\\$}"
quoted="${quoted//%/%%}"
quoted="\"$quoted\""
quoted="${quoted//\\/\\\\}"
case "$program" in
  *$'\n'*|*$'\r'*) echo "install-desktop-entry: program path has a line break" >&2; exit 1 ;;
esac

entry="$(<"$template")"
entry="${entry//@EXEC@/$quoted}"
# Every `make run` comes here: when the entry is the same and already the
# default of both schemes, there is nothing to declare again (asking the
# desktop's tools costs more than the program's start).
list="$config/mimeapps.list"
if [ -f "$apps/$name" ] && [ "$(<"$apps/$name")" = "$entry" ] && [ -f "$list" ] &&
    awk -v name="$name" '
        /^\[/ { inDefaults = ($0 == "[Default Applications]"); next }
        inDefaults && $0 == "x-scheme-handler/quelt=" name { quelt = 1 }
        inDefaults && $0 == "x-scheme-handler/vesk=" name { vesk = 1 }
        END { exit !(quelt && vesk) }' "$list"; then
    exit 0
fi
mkdir -p "$apps" "$config"
tmp="$(mktemp "$apps/.$name.XXXXXX")"
printf '%s\n' "$entry" >"$tmp"
chmod 0644 "$tmp"
mv "$tmp" "$apps/$name"

# The default handler of both schemes.
if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default "$name" x-scheme-handler/quelt x-scheme-handler/vesk
else
    touch "$list"
    tmp="$(mktemp "$config/.mimeapps.list.XXXXXX")"
    awk -v name="$name" '
        function ours() {
            print "x-scheme-handler/quelt=" name
            print "x-scheme-handler/vesk=" name
            done = 1
        }
        /^\[/ { if (inDefaults && !done) ours(); inDefaults = ($0 == "[Default Applications]") ; print; next }
        inDefaults && /^x-scheme-handler\/(quelt|vesk)=/ { next }
        { print }
        END {
            if (inDefaults && !done) ours()
            else if (!done) { print "[Default Applications]"; ours() }
        }' "$list" >"$tmp"
    mv "$tmp" "$list"
fi
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" || true
fi
echo "Ярлык Vesk: $apps/$name (ссылки quelt: и vesk: открывает $program)"
