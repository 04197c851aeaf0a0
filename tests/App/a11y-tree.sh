#!/usr/bin/env bash
# Reads the real app over AT-SPI as a screen reader would: the sign-in window; signed in by
# keyboard as the demo owner, the main window with the inbox; then with a conversation open.
# Fails on a control without a name, and when the inbox rows are not named list items.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   a11y-tree.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
walk() { /usr/bin/python3 "$(dirname "$0")/a11y-walk.py" "$app_pid" "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantik-a11y.XXXXXX")
bus_pid= sim_pid= app_pid=
cleanup() {
  for p in $app_pid $sim_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}
# Waits until the command succeeds; gives up after `seconds`.
until_true() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$end" ]; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
click() {
  local x y
  read -r x y <<<"$1"
  xdotool mousemove "$x" "$y" click 1
}

# The accessibility bus inside this session bus.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
until_true 30 a11y_bus || fail "the accessibility bus did not start"

"$sim" --tls --ca-out "$work/ca.pem" --origin-out "$work/origin" >"$work/sim.log" 2>&1 &
sim_pid=$!
until_true 30 test -s "$work/origin" || fail "the simulator did not start"
origin=$(cat "$work/origin")

LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$app" --api-origin="$origin" --extra-ca="$work/ca.pem" >"$work/app.log" 2>&1 &
app_pid=$!

# The sign-in form, once its fields are there.
until_true 60 walk find "text" "Email" || { walk dump >&2 || true; fail "no e-mail field"; }
echo "sign-in window:"
walk check || fail "the sign-in window has unnamed controls"

# No window manager: a first click gives the window the keyboard, the second the field.
click "$(walk find "text" "Email")"
click "$(walk find "text" "Email")"
xdotool type --delay 5 "owner@demo.vantik.test"
xdotool key Tab
xdotool type --delay 5 "vantik-demo"
xdotool key Return

until_true 60 walk first "list item" || { walk dump >&2 || true; fail "the inbox never showed named rows"; }
echo "main window:"
walk check --rows || fail "the main window has unnamed controls"

# A conversation: the first row, by a click.
click "$(walk first "list item")"
# The composer's editor joins the search field among the editable texts.
opened() { [ "$(walk dump | grep -c "^ *text '")" -ge 2 ]; }
until_true 60 opened || { walk dump >&2 || true; fail "the conversation did not open"; }
echo "conversation:"
walk check --rows || fail "the conversation has unnamed controls"
echo "1 passed, 0 failed"
