#!/bin/sh
# Runs one of Qt's code generators (qmlcachegen, qmltyperegistrar, qmllint,
# qmlimportscanner) so that the same input gives the same output, byte for
# byte. qmlcachegen orders the declarations of the C++ it writes by the
# addresses of its own objects, which move with every run while the address
# space is randomised; its output then differs each time, and every touched
# QML file missed the compiler cache. Without randomisation (and with a fixed
# hash seed) a run repeats the last one. Where the system refuses to turn
# randomisation off, the generator runs as it is.
export QT_HASH_SEED=0
if setarch -R true >/dev/null 2>&1; then
    exec setarch -R "$@"
fi
exec "$@"
