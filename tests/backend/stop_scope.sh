#!/usr/bin/env bash
# backend/stop ends only what start began for its own folder: handed a folder whose recorded
# gateway id belongs to the gateway of another folder (the fixture's), it leaves that one running.
#   stop_scope.sh SOURCE_DIR ENV_FILE
set -euo pipefail
src="$1"; env_file="$2"
data="$(sed -n 's/^data=//p' "$env_file")"
url="$(sed -n 's/^url=//p' "$env_file")"
pid="$(cat "$data/run/gateway.pid")"
kill -0 "$pid"
other="$(mktemp -d /tmp/teamlume-backend-scope.XXXXXX)"
trap 'rm -rf "$other"' EXIT
mkdir -p "$other/run"
echo "$pid" >"$other/run/gateway.pid"
"$src/backend/stop" --data "$other"
kill -0 "$pid" || { echo "stop ended the gateway of $data" >&2; exit 1; }
exec 3<>"/dev/tcp/127.0.0.1/${url##*:}" || { echo "the gateway of $data no longer answers" >&2; exit 1; }
echo "the gateway of $data still runs"
