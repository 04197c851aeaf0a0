# Shared pieces of the scripts that drive the real app as a person would: under run-test
# --keyring --xvfb (a private X server and session bus), read over AT-SPI, driven with xdotool.
# Source it after setting `app` and `sim`; it cleans up on exit.
#   start_bus; start_sim [simulator flags]; start_app [app flags]; sign_in; walk ...; shot NAME
work=$(mktemp -d "${TMPDIR:-/tmp}/vantik-flow.XXXXXX")
bus_pid= sim_pid= app_pid= origin=
flow_dir=$(dirname "${BASH_SOURCE[0]}")
walk() { /usr/bin/python3 "$flow_dir/a11y-walk.py" "$app_pid" "$@"; }
# QML warnings the app wrote (its log file and its own output): an error in a view is a failure
# even when the flow got through.
qml_warnings() {
  { grep -rhsE --include=vantik.log --include=app.log 'qml:|TypeError|ReferenceError|Binding loop' \
      "${XDG_STATE_HOME:-$HOME/.local/state}" "$work" 2>/dev/null || true; } | sort -u
}
cleanup() {
  local status=$?
  for p in $app_pid $sim_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  local found=
  if [ "$status" -eq 0 ] && [ -n "$app_pid" ]; then found=$(qml_warnings); fi
  rm -rf "$work"
  if [ -n "$found" ]; then
    echo "FAIL: QML warnings in the app's log:" >&2
    echo "$found" >&2
    exit 1
  fi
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
start_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
  bus_pid=$!
  a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
  until_true 30 a11y_bus || fail "the accessibility bus did not start"
}
start_sim() {
  "$sim" --tls --ca-out "$work/ca.pem" --origin-out "$work/origin" "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  until_true 30 test -s "$work/origin" || fail "the simulator did not start"
  origin=$(cat "$work/origin")
}
start_app() {
  LANG=${FLOW_LANG:-C.UTF-8} LC_ALL=${FLOW_LANG:-C.UTF-8} QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$app" --api-origin="$origin" --extra-ca="$work/ca.pem" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}
# Signs in by keyboard as the demo owner and waits for the inbox's named rows.
sign_in() {
  until_true 60 walk find "text" "Email" || { walk dump >&2 || true; fail "no e-mail field"; }
  # No window manager: a first click gives the window the keyboard, the second the field.
  click "$(walk find "text" "Email")"
  click "$(walk find "text" "Email")"
  xdotool type --delay 5 "${FLOW_USER:-owner@demo.vantik.test}"
  xdotool key Tab
  xdotool type --delay 5 "vantik-demo"
  xdotool key Return
  until_true 60 walk first "list item" || { walk dump >&2 || true; fail "the inbox never showed named rows"; }
}
# The whole screen as a PNG, kept where the run's screenshots go (VANTIK_SHOTS, else the work dir).
shot() {
  local dir=${VANTIK_SHOTS:-$work}
  mkdir -p "$dir"
  gst-launch-1.0 -q ximagesrc num-buffers=1 ! videoconvert ! pngenc ! filesink location="$dir/$1.png" ||
    fail "no screenshot $1"
}
