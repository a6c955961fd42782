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
#
# A program it starts under Xvfb is the one program of the user's: while it
# runs, its display and bus are written down in a folder only the user may
# enter ("app.quelt.mac" in the runtime folder), and a later start at a
# terminal without a display (this script again, or the program itself)
# hands its link to that program instead of starting a second one.
#
# Headless, the terminal reads the program's own lines and nothing else:
# what the display, the bus, the keyring and the libraries say goes to
# ~/.local/state/app.quelt.mac/headless.log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# `folder`, made when missing; fails unless it is this user's own and
# closed to everyone else.
own_folder() {
    local folder="$1"
    [ -d "$folder" ] || mkdir -m 0700 "$folder" 2>/dev/null || true
    [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ] &&
        [ "$(stat -c %a "$folder")" = 700 ] || return 1
    printf '%s\n' "$folder"
}

# The folder the running program's session is written down in (the program
# reads it from the same place).
session_folder() {
    local base="${XDG_RUNTIME_DIR:-/tmp/vesk-$(id -u)}"
    [ -d "$base" ] || mkdir -m 0700 "$base" 2>/dev/null || true
    own_folder "$base/app.quelt.mac"
}

# Whether a program a run of this script started still runs: its recorded
# bus answers and the program holds its name there.
session_runs() {
    local folder record name value bus=""
    folder="$(session_folder)" || return 1
    record="$folder/session"
    [ -f "$record" ] && [ ! -L "$record" ] && [ -O "$record" ] || return 1
    while IFS='=' read -r name value; do
        [ "$name" = DBUS_SESSION_BUS_ADDRESS ] && bus="$value"
    done <"$record"
    [ -n "$bus" ] || return 1
    dbus-send --bus="$bus" --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:app.quelt.mac \
        2>/dev/null | grep -q true
}

# Ctrl-C reaches whatever started this script (make) as it reaches the
# script. On a busy machine that parent may get the processor only after the
# script has ended: its normal wait then takes the script's end, and its
# signal handler, waiting for the script again, finds no child and says so
# on the terminal ("make: *** wait: No child processes"). So the script ends
# only once its parent has taken the signal (it is no longer pending there):
# the parent's handler is then the one that sees the script end.
parent_took_interrupt() {
    local i pending
    for ((i = 0; i < 600; i++)); do
        # The signals pending for the parent, its own and its group's, in
        # hexadecimal; SIGINT is the second bit.
        pending="$(awk '/^(SigPnd|ShdPnd):/ { print $2 }' "/proc/$PPID/status" 2>/dev/null)" ||
            return 0
        [ -n "$pending" ] || return 0
        local interrupt_pending=0 mask
        for mask in $pending; do
            (((16#$mask & 2) != 0)) && interrupt_pending=1
        done
        [ "$interrupt_pending" = 1 ] || return 0
        sleep 0.05
    done
}

if [ "${1:-}" = --in-session ]; then
    # Inside the display (and the bus) this script brought: the session is
    # written down while the program runs, and removed after it unless a
    # newer run wrote its own meanwhile.
    shift
    if folder="$(session_folder)"; then
        record="$folder/session"
        written="$(printf 'DISPLAY=%s\nXAUTHORITY=%s\nDBUS_SESSION_BUS_ADDRESS=%s' \
            "${DISPLAY:-}" "${XAUTHORITY:-}" "${DBUS_SESSION_BUS_ADDRESS:-}")"
        staged="$(mktemp "$folder/.session.XXXXXX")"
        printf '%s\n' "$written" >"$staged"
        mv -f "$staged" "$record"
        trap '[ "$(cat "$record" 2>/dev/null)" = "$written" ] && rm -f "$record"' EXIT
    fi
    "$@"
    exit
fi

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
    "$here/run.sh" --in-session "$@"
    exit
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A login over ssh without a session manager names no runtime folder:
    # the one the program falls back to is made here, as a login would.
    if [ -z "${XDG_RUNTIME_DIR:-}" ] && runtime="$(own_folder "/tmp/vesk-$(id -u)")"; then
        export XDG_RUNTIME_DIR="$runtime"
    fi
    # The program a run started is still running: this start hands it the
    # link (the program finds the session written down) and ends.
    if session_runs; then exec "$@"; fi
    export QTWEBENGINE_DISABLE_SANDBOX=1
    # The terminal reads the program's own lines (its output); what the
    # display, the bus, the keyring and the program's libraries say about
    # themselves (their error output) goes to a log of this run, also as
    # they end on Ctrl-C.
    log="${XDG_STATE_HOME:-$HOME/.local/state}/app.quelt.mac"
    mkdir -p "$log"
    chmod 0700 "$log"
    exec 2>"$log/headless.log"
    # Ctrl-C reaches every process of the terminal's group: the program ends
    # on it, the display and the bus with it. This script waits for them
    # and ends as a finished run, so that whatever started it (make) has
    # no interruption of its own to report on the terminal.
    trap 'interrupted=1' INT
    status=0
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" \
            dbus-run-session -- "$here/run.sh" --session-keyring "$@" || status=$?
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$here/run.sh" --in-session "$@" || status=$?
    fi
    if [ -n "${interrupted:-}" ]; then
        parent_took_interrupt
        exit 0
    fi
    exit "$status"
fi
exec "$@"
