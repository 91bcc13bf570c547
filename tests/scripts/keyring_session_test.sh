#!/usr/bin/env bash
# scripts/keyring-session (the keyring start-up of scripts/run): in every situation a new
# machine or a developer's desktop may be in, an item can be stored and read back without a
# password prompt, and it is still there in the next run.
# Usage: keyring_session_test.sh <source dir>
set -uo pipefail
src="$1"
session="$src/scripts/keyring-session"
work="$(mktemp -d "${TMPDIR:-/tmp}/tl-keyring-test.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs keyring-session in a clean environment: HOME and the keyring folder of the case, plus
# the given variables. A prompt would block the store until the time-out.
run_session() { # case, extra env..., then -- command
  local case="$1"; shift
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  env -i PATH=/usr/bin:/bin HOME="$work/$case/home" TEAMLUME_KEYRING_HOME="$work/$case/keyring" \
    "${envs[@]}" timeout 60 "$session" "$@" 2>"$work/$case/stderr"
}
store='printf s3cr3t | timeout 20 secret-tool store --label=TeamLume app teamlume-test key k1 && timeout 20 secret-tool lookup app teamlume-test key k1'
lookup='timeout 20 secret-tool lookup app teamlume-test key k1'

# A desktop session of the user's own: a session bus at $XDG_RUNTIME_DIR/bus, optionally with a
# keyring daemon whose login keyring is unlocked or locked (created with another password).
start_user_session() { # case, keyring: none|unlocked|locked
  local case="$1" keyring="$2" rt="$work/$1/run"
  mkdir -p "$rt" "$work/$case/home" && chmod 700 "$rt"
  dbus-daemon --session --address="unix:path=$rt/bus" --fork --print-pid >"$work/$case/bus.pid" 2>/dev/null
  pids+=("$(cat "$work/$case/bus.pid")")
  [ "$keyring" = none ] && return
  local kenv=(env HOME="$work/$case/home" XDG_RUNTIME_DIR="$rt" DBUS_SESSION_BUS_ADDRESS="unix:path=$rt/bus")
  if [ "$keyring" = locked ]; then
    # Create a login keyring with the user's password, stop that daemon, start a fresh one.
    printf userpw | "${kenv[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    local p=$!
    sleep 1
    kill "$p" 2>/dev/null; wait "$p" 2>/dev/null
    "${kenv[@]}" gnome-keyring-daemon --foreground --start --components=secrets >/dev/null 2>&1 &
  else
    printf userpw | "${kenv[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    "${kenv[@]}" gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  fi
  pids+=($!)
  sleep 1
}

# 1. No session bus, no display (a server or CI): private keyring, kept across runs.
mkdir -p "$work/bare/home"
[ "$(run_session bare -- bash -c "$store")" = s3cr3t ] || fail "bare: store and read back ($(cat "$work/bare/stderr"))"
[ "$(run_session bare -- bash -c "$lookup")" = s3cr3t ] || fail "bare: item kept for the next run"

# 2. A display, no session bus in the environment, but a desktop session whose keyring is
#    locked: the user's keyring is left alone, the private one answers without a prompt.
start_user_session locked locked
display_env=()
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 800x600x24 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display_env=(DISPLAY=":$(cat "$work/display")")
fi
[ "$(run_session locked XDG_RUNTIME_DIR="$work/locked/run" "${display_env[@]}" -- bash -c "$store")" = s3cr3t ] ||
  fail "locked user keyring: store and read back ($(cat "$work/locked/stderr"))"
[ -d "$work/locked/keyring" ] || fail "locked user keyring: the private keyring was not used"
[ "$(run_session locked XDG_RUNTIME_DIR="$work/locked/run" "${display_env[@]}" -- bash -c "$lookup")" = s3cr3t ] ||
  fail "locked user keyring: item kept for the next run"

# 3. A session bus with the user's own unlocked keyring: it is used, no private keyring is made.
start_user_session own unlocked
[ "$(run_session own DBUS_SESSION_BUS_ADDRESS="unix:path=$work/own/run/bus" -- bash -c "$store")" = s3cr3t ] ||
  fail "own keyring: store and read back ($(cat "$work/own/stderr"))"
[ ! -e "$work/own/keyring" ] || fail "own keyring: a private keyring was made although the user's was usable"
found="$(env -i PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS="unix:path=$work/own/run/bus" bash -c "$lookup")"
[ "$found" = s3cr3t ] || fail "own keyring: the item is not in the user's keyring"

# 4. A session bus without any Secret Service: the private keyring answers.
start_user_session nokeyring none
[ "$(run_session nokeyring DBUS_SESSION_BUS_ADDRESS="unix:path=$work/nokeyring/run/bus" -- bash -c "$store")" = s3cr3t ] ||
  fail "bus without keyring: store and read back ($(cat "$work/nokeyring/stderr"))"

[ "$failures" -eq 0 ] && echo "all keyring-session cases passed"
exit "$failures"
