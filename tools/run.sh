#!/usr/bin/env bash
# Starts the program. On a machine without a display it runs under Xvfb, so
# that `make run` works on a server too. There, when no session bus is named
# either, it brings the session parts the program needs, as a desktop login
# would: a private session bus and an unlocked Secret Service keyring with
# its default collection, so that no prompt window opens (unseen, on a
# display nobody looks at) and a setup link added once is still there after
# the next `make run`.
#
# That keyring lives in a folder of its own under the user's data folder,
# never in the desktop's login keyring, which this script must not create or
# unlock with a password of its choosing. It has no password (nobody is
# there to type one), so, as with any login keyring without a password, its
# file is protected by its permissions alone (0600 in a 0700 folder).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" = --session-keyring ]; then
    shift
    data="${XDG_DATA_HOME:-$HOME/.local/share}/app.quelt.mac/keyring"
    mkdir -p "$data"
    chmod 0700 "$data"
    # The daemon's sockets go in a fresh folder, so that a desktop's own
    # keyring daemon of this user is never the one asked to unlock.
    control="$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/vesk-keyring.XXXXXX")"
    trap 'rm -rf "$control"' EXIT
    # An empty password creates the login keyring on the first run and
    # unlocks it on the next ones; the daemon ends with the session's bus.
    eval "$(printf '\n' | XDG_DATA_HOME="$data" gnome-keyring-daemon --unlock \
        --components=secrets --control-directory="$control")"
    export GNOME_KEYRING_CONTROL
    "$@"
    exit
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1280x1024x24" \
            dbus-run-session -- "$here/run.sh" --session-keyring "$@"
    fi
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
