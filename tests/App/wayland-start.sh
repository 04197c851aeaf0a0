#!/usr/bin/env bash
# The app on a Wayland desktop: weston without XWayland, the app without an X display. It has
# to come up as a native Wayland client, show its sign-in window under the desktop entry's app
# id and print no warning on the way. Weston runs on its X11 backend inside the private X
# server: its headless backend offers no seat, and Qt 6.4's Wayland plugin crashes without one
# (in QWaylandInputDevice::textInput()), which no desktop ever shows. Runs inside
# run-test --keyring --xvfb (private XDG folders, X server and session bus).
#   wayland-start.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
: "${XDG_RUNTIME_DIR:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/vantik-wayland.XXXXXX")
weston_pid= sim_pid= app_pid= bus_pid=
cleanup() {
  for p in $app_pid $sim_pid $weston_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$work"/app.err; do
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

socket=vantik-$$
weston --backend=x11-backend.so --use-pixman --socket="$socket" --idle-time=0 --debug --width=1600 --height=1000 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
until_true 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"

# The accessibility bus, through which the sign-in form is found.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
until_true 30 a11y_bus || fail "the accessibility bus did not start"

"$sim" --tls --ca-out "$work/ca.pem" --origin-out "$work/origin" >"$work/sim.log" 2>&1 &
sim_pid=$!
until_true 30 test -s "$work/origin" || fail "the simulator did not start"
origin=$(cat "$work/origin")

# A Wayland session as the desktop sets it up: Qt picks its platform by itself.
(
  unset DISPLAY QT_QPA_PLATFORM
  export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=C.UTF-8 LC_ALL=C.UTF-8
  exec "$app" --api-origin="$origin" --extra-ca="$work/ca.pem"
) >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The compositor's own list of windows: a top-level of our process, titled and with the app id.
window_line() {
  WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph 2>/dev/null |
    grep -F "PID $app_pid," | grep -F "role xdg_toplevel" | grep -F "of app.vantik.Vantik," || true
}
shown() {
  kill -0 "$app_pid" 2>/dev/null || fail "the app ended early"
  [ -n "$(window_line)" ]
}
until_true 60 shown || fail "no window of app.vantik.Vantik appeared"
echo "window: $(window_line | sed 's/^[[:space:]]*//')"
window_line | grep -qF "top-level window 'Vantik' of" || fail "the window is not the main window"

# The sign-in form, read over AT-SPI.
sign_in() { /usr/bin/python3 "$(dirname "$0")/a11y-walk.py" "$app_pid" find "push button" "Sign in"; }
until_true 60 sign_in || fail "start-up never reached the sign-in form"

kill -TERM "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
if [ -s "$work/app.err" ]; then
  fail "the app printed warnings"
fi
echo "1 passed, 0 failed"
