#!/bin/sh
# Creates the build's private Wine prefix before the first Windows test runs.
# Nothing may wait for a person: stdin is closed, there is no display, and
# WINEDLLOVERRIDES keeps the Mono and Gecko installers from starting.
set -eu
wine="$1"
[ -f "$WINEPREFIX/system.reg" ] && exit 0
mkdir -p "$WINEPREFIX"
timeout 300 "$wine" wineboot.exe --init </dev/null
# wineboot returns before the server has written the registry out; the
# server's own output must not hold ctest's pipe open either.
timeout 120 wineserver -w </dev/null >/dev/null 2>&1
