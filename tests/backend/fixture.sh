#!/usr/bin/env bash
# CTest fixture: "start" makes a fresh backend in a temporary folder and writes its settings
# to ENV_FILE; "stop" ends it and removes the folder.
#   fixture.sh start|stop SOURCE_DIR ENV_FILE
set -euo pipefail
action="$1"; src="$2"; env_file="$3"
case "$action" in
  start)
    if [ -f "$env_file" ]; then
      old="$(sed -n 's/^data=//p' "$env_file")"
      [ -n "$old" ] && [ -d "$old" ] && { "$src/backend/stop" --data "$old" || true; rm -rf "$old"; }
    fi
    data="$(mktemp -d /tmp/teamlume-backend-test.XXXXXX)"
    # Written first, so that the cleanup finds the folder even when the start fails.
    echo "data=$data" >"$env_file"
    out="$("$src/backend/start" --data "$data" --demo)"
    { echo "data=$data"; echo "$out"; } >"$env_file.tmp"
    mv "$env_file.tmp" "$env_file"
    echo "$out" | grep '^url='
    ;;
  stop)
    [ -f "$env_file" ] || exit 0
    data="$(sed -n 's/^data=//p' "$env_file")"
    if [ -n "$data" ] && [ -d "$data" ]; then
      "$src/backend/stop" --data "$data"
      case "$data" in /tmp/teamlume-backend-test.*) rm -rf "$data" ;; esac
    fi
    rm -f "$env_file"
    ;;
  *) echo "usage: fixture.sh start|stop SOURCE_DIR ENV_FILE" >&2; exit 2 ;;
esac
