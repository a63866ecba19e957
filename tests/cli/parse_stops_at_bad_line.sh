#!/bin/sh
# Usage: parse_stops_at_bad_line.sh ORVEX_CLI INPUT
# The input's second line is bad: one result line, then status 2 and an error naming line 2.
out=$("$1" parse < "$2" 2>/dev/null)
rc=$?
err=$("$1" parse < "$2" 2>&1 >/dev/null)
[ "$rc" -eq 2 ] || { echo "exit status $rc, expected 2"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "expected one result line: $out"; exit 1; }
case "$out" in '{"direction":"BUY"'*) ;; *) echo "unexpected first line: $out"; exit 1 ;; esac
case "$err" in *"line 2"*) ;; *) echo "error does not name line 2: $err"; exit 1 ;; esac
