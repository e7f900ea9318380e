#!/bin/sh
# Runs one cross-built program under wine for CTest. Wine starts helpers of its own (the desktop
# process, console hosts) that inherit the program's output and outlive it; they would keep
# CTest's pipe open until its time-out, so they get a file instead and the file is copied out.
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
output=$(mktemp) || exit 1
wine "$@" >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit "$status"
