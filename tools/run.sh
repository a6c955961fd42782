#!/usr/bin/env bash
# Starts the program; on a machine without a display it runs under Xvfb so
# that `make run` works on a server too.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
