#!/usr/bin/env bash
# Start-up benchmark of the main window under Xvfb against the local backend with demo data:
# exec to first mapped window, Pss 5 s later, CPU time over the next 10 idle seconds; once at
# the sign-in page (no stored session) and once in the signed-in shell (a stored session in a
# private HOME, no typing). Usage: bench/startup/run.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ "${1:-}" = "--in-bus" ] && in_bus=1 || in_bus=0
build="${2:-}"
[ "$in_bus" = 1 ] || build="${1:-}"
build="${build:-$root/build}"
app="$build/bin/teamlume"
[ -x "$app" ] || { echo "build the program first (scripts/build --target teamlume app)" >&2; exit 2; }

# A desktop session has its own message bus; without one every D-Bus client of the process would
# start a bus of its own (dbus-launch), which is not what a user's start-up costs.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ "${1:-}" != "--in-bus" ]; then
  exec dbus-run-session -- "$0" --in-bus "$@"
fi

work="$(mktemp -d)"
display=":$((200 + RANDOM % 500))"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  "$root/backend/stop" --data "$work/backend" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

out="$("$root/backend/start" --data "$work/backend" --demo)"
url="$(sed -n 's/^url=//p' <<<"$out")"
key="$(sed -n 's/^anon_key=//p' <<<"$out")"
export TEAMLUME_BACKEND_URL="$url" TEAMLUME_BACKEND_ANON_KEY="$key"

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

now_ns() { date +%s%N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One run in a fresh private HOME; `$1` names it, `$2` is a session to store first (or empty).
measure() {
  local name="$1" session="$2" home="$work/home-$1"
  rm -rf "$home"
  mkdir -p "$home/.local/share/TeamLume/teamlume" "$home/.config" "$home/.cache"
  [ -n "$session" ] && printf '%s' "$session" >"$home/.local/share/TeamLume/teamlume/session.json"
  # The display is private, so the first window mapped on it is the program's. One client that
  # listens for map events sees it without adding work to the X server; polling the window tree
  # (xdotool search in a loop) made the server answer the program's own start-up requests late
  # and added up to 100 ms to the figure it measured.
  local watch start end line
  exec {watch}< <(exec xev -root -event substructure 2>/dev/null)
  sleep 0.2 # xev prints nothing when it is listening; it is by then
  start="$(now_ns)"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$app" >"$work/$name.log" 2>&1 &
  app_pid=$!
  while :; do
    if read -r -t 0.05 line <&"$watch"; then
      case "$line" in MapNotify*) break ;; esac
    else
      kill -0 "$app_pid" 2>/dev/null || { cat "$work/$name.log" >&2; exit 1; }
    fi
  done
  end="$(now_ns)"
  exec {watch}<&-
  # The main thread's time on a CPU and waiting for one until then: on a loaded machine the
  # wall-clock figure is mostly the second.
  local oncpu waited
  read -r oncpu waited _ <"/proc/$app_pid/schedstat"
  sleep 5
  local pss t0 t1 hz
  pss="$(awk '/^Pss:/ {print $2}' "/proc/$app_pid/smaps_rollup")"
  hz="$(getconf CLK_TCK)"
  t0="$(ticks "$app_pid")"
  sleep 10
  t1="$(ticks "$app_pid")"
  printf '%-10s first window %4d ms (main thread on CPU %3d ms, waiting %3d ms)   Pss %6.1f MiB   CPU over 10 s idle %5.2f %%\n' \
    "$name" "$(((end - start) / 1000000))" "$((oncpu / 1000000))" "$((waited / 1000000))" \
    "$(awk -v k="$pss" 'BEGIN {print k / 1024}')" \
    "$(awk -v d="$((t1 - t0))" -v hz="$hz" 'BEGIN {print 100 * d / hz / 10}')"
  grep -c "main: " "$work/$name.log" >/dev/null || true
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# A loaded machine stretches single launches: TEAMLUME_BENCH_RUNS repeats each case (read the
# smallest first-window figure).
for _ in $(seq "${TEAMLUME_BENCH_RUNS:-1}"); do measure sign-in ""; done
session="$(curl -sf -X POST "$url/auth/v1/token?grant_type=password" -H "apikey: $key" \
  -H 'Content-Type: application/json' -d '{"email":"quantri@teamlume.local","password":"QuanTri@2026"}')"
for _ in $(seq "${TEAMLUME_BENCH_RUNS:-1}"); do measure shell "$session"; done
