#!/bin/sh
# Stands in for the command it is named as, on a PATH that the install
# tests put first: runs the real command, notes it with the umask it ran
# under on a line of its own, and then, as the environment asks, sends an interrupt to the whole
# process group, as Ctrl-C does, after the command that BST_STOP_AT numbers;
# or waits while the file BST_HOLD names is there, after the first command
# named BST_HOLD_AT.
name=${0##*/}
real=$(PATH=$BST_REAL_PATH command -v "$name")
"$real" "$@"
status=$?
echo "$name $(umask) $*" | tr '\n' ' ' >>"$BST_LOG"
echo >>"$BST_LOG"
if [ "$(wc -l <"$BST_LOG")" = "${BST_STOP_AT:-}" ]; then
  kill -INT 0
fi
if [ "$name" = "${BST_HOLD_AT:-}" ] && [ -e "$BST_HOLD" ]; then
  touch "$BST_HOLD.reached"
  i=0
  while [ -e "$BST_HOLD" ] && [ "$i" -lt 200 ]; do
    sleep 0.05
    i=$((i + 1))
  done
fi
exit "$status"
