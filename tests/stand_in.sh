#!/bin/sh
# Stands in for the command it is named as, on a PATH that the install
# tests put first: runs the real command, notes it on a line of its own with
# the umask it ran under, and after the command that BST_STOP_AT numbers,
# sends BST_SIGNAL (INT, as Ctrl-C does, or KILL) to the whole process group.
name=${0##*/}
real=$(PATH=$BST_REAL_PATH command -v "$name")
"$real" "$@"
status=$?
echo "$name $(umask) $*" | tr '\n' ' ' >>"$BST_LOG"
echo >>"$BST_LOG"
if [ "$(wc -l <"$BST_LOG")" = "${BST_STOP_AT:-}" ]; then
  kill -"$BST_SIGNAL" 0
fi
exit "$status"
