#!/usr/bin/env bash
# Runs a command the way the tests need it: a virtual display (for windows and
# the web engine), a private D-Bus session and an unlocked Secret Service.
set -euo pipefail
# As the first process of a PID namespace of its own (unshare --pid --fork),
# the script stays there to reap and pass the exit code on: xvfb-run as that
# process never hears its display is ready, and waits for ever.
if [ "$$" -eq 1 ]; then
    code=0
    "$0" "$@" || code=$?
    exit "$code"
fi
if [ -z "${VESK_TEST_SESSION:-}" ]; then
    export VESK_TEST_SESSION=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox"
# An empty password unlocks the login keyring for the tests.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
exec "$@"
