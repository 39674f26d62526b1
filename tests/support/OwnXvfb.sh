#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, as xvfb-run does:
#
#   OwnXvfb.sh [-a] [-s "SERVER ARGS"] COMMAND...
#
# The server picks a free display number itself (-displayfd), so test runs
# at the same time, here or in a chroot beside us, never race for one; with
# xvfb-run -a two of them could take the same number and one would start
# its program on the other's display, or on none.
set -u
server_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) read -r -a server_args <<< "$2"; shift 2 ;;
    *) break ;;
  esac
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -nolisten tcp "${server_args[@]}" 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "OwnXvfb: the virtual X server did not start:" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$(head -n1 "$dir/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
