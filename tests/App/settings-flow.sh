#!/usr/bin/env bash
# The settings window in the real app, as a person meets it: signed in by keyboard, opened with
# Ctrl+, ; every pane reached with the arrow keys on the tab row, read over AT-SPI (no control
# without a name), used with the keyboard and shot (shot NAME); the notification sound turned
# off there is still off after the app starts again.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   settings-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"

# Presses Tab until the object of that role and name has the keyboard focus. Each press
# waits for the focus to move, so that a busy app never gets a second press before it
# showed the first (and the focus runs past the target).
tab_to() {
  local i
  tab_seen=$(walk focused 2>/dev/null || true)
  for i in $(seq 1 40); do
    [ "$tab_seen" = "$1 '$2'" ] && return 0
    tab_from=$tab_seen
    xdotool key Tab
    until_true 30 focus_moved || true
  done
  walk dump >&2 || true
  fail "Tab never reached $1 '$2' (the focus: $(walk focused || echo none))"
}
focus_moved() {
  tab_seen=$(walk focused 2>/dev/null || true)
  [ "$tab_seen" != "$tab_from" ]
}
gone() { ! walk find "$1" "$2"; }
state_is() { [ "$(walk state "$1" "$2")" = "$3" ]; }
expect_state() {
  until_true 30 state_is "$1" "$2" "$3" || fail "$1 '$2' is not $3"
}
# Opens the settings window and gives it the keyboard (no window manager: a click does).
open_settings() {
  # The main window takes the keyboard first (the first click gives it the window, the second
  # the field).
  click "$(walk find "text" "Search")"
  click "$(walk find "text" "Search")"
  xdotool key ctrl+comma
  until_true 60 walk find "push button" "General" || { walk dump >&2 || true; fail "Ctrl+, opened no settings window"; }
  click "$(walk find "push button" "General")"
}
# The next pane by the arrow key on the focused tab, once `role name` shows there.
next_pane() {
  local pane=$1 role=$2 name=$3
  xdotool key Right
  until_true 30 walk find "$role" "$name" || { walk dump >&2 || true; fail "the $pane pane did not show"; }
  echo "$pane pane:"
  walk check || fail "the $pane pane has unnamed controls"
  shot "settings-flow-$pane"
}

start_bus
start_sim
start_app
sign_in
open_settings
echo "general pane:"
walk check || fail "the general pane has unnamed controls"
shot settings-flow-general
# The appearance by keyboard: down from the system's to light, and back.
tab_to "push button" "Appearance"
xdotool key Down
shot settings-flow-general-light
xdotool key Up
click "$(walk find "push button" "General")"

next_pane account "push button" "Sign out"
# Invisible and back by keyboard.
tab_to "radio button" "Invisible"
xdotool key space
expect_state "radio button" "Invisible" checked
tab_to "radio button" "Online for visitors"
xdotool key space
expect_state "radio button" "Online for visitors" checked
# The sign-out asks first; Escape leaves everything as it was.
tab_to "push button" "Sign out"
xdotool key space
until_true 30 walk find "push button" "Cancel" || fail "sign-out asked nothing"
shot settings-flow-account-sign-out
xdotool key Escape
until_true 30 gone "push button" "Cancel" || fail "the sign-out question stayed"
click "$(walk find "push button" "Account")"

next_pane notifications "check box" "Notification sound"
tab_to "check box" "Notification sound"
expect_state "check box" "Notification sound" checked
xdotool key space
expect_state "check box" "Notification sound" unchecked
click "$(walk find "push button" "Notifications")"

next_pane desktop "check box" "Start at login"
# Start at login writes the autostart entry and takes it away again.
autostart="${XDG_CONFIG_HOME:-$HOME/.config}/autostart"
tab_to "check box" "Start at login"
xdotool key space
expect_state "check box" "Start at login" checked
until_true 30 bash -c "ls '$autostart'/*.desktop" || fail "no autostart entry"
xdotool key space
expect_state "check box" "Start at login" unchecked
until_true 30 bash -c "! ls '$autostart'/*.desktop" || fail "the autostart entry stayed"
click "$(walk find "push button" "Desktop")"

next_pane updates "push button" "Updates"
click "$(walk find "push button" "Updates")"

next_pane storage "push button" "Clear Cache"
# The clearing asks first; Cancel by keyboard.
tab_to "push button" "Clear Cache"
xdotool key space
until_true 30 walk find "push button" "Cancel" || fail "clearing asked nothing"
tab_to "push button" "Cancel"
xdotool key space
until_true 30 gone "push button" "Cancel" || fail "the clearing question stayed"

# The switch kept its state through a new start (the kept session signs in again, else the
# form).
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_app
inbox_or_form() { walk first "list item" || walk find "text" "Email"; }
until_true 60 inbox_or_form || { walk dump >&2 || true; fail "the app did not come back"; }
walk first "list item" >/dev/null || sign_in
open_settings
for _ in 1 2; do xdotool key Right; done
until_true 30 walk find "check box" "Notification sound" || fail "the notifications pane did not show"
expect_state "check box" "Notification sound" unchecked
echo "1 passed, 0 failed"
