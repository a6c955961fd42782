#!/usr/bin/env bash
# Runs a command the way the tests need it: a virtual display (for windows and
# the web engine), a private D-Bus session and an unlocked Secret Service.
set -euo pipefail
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
