#!/usr/bin/env bash
# Team chat driven in the real app as a person would: signed in as the demo owner, Ctrl+7
# opens the colleagues, a click opens a colleague's thread, a message typed and sent with
# Return shows in the thread. Fails on a control without a name and when the colleague rows
# are not named list items; keeps screenshots of the list and the thread.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   colleagues-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim
start_app
sign_in

# The centre of the first showing object of `role` whose name matches the pattern.
centre_of() {
  local tree
  tree=$(walk dump) || return 1
  grep -E "^ *$1 '$2" <<<"$tree" | grep -v "(hidden)" | head -n 1 |
    sed -E 's/.*@(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/' |
    awk '{ printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2 }' | grep .
}

xdotool key ctrl+7
# Read whole before grep looks, so an early match does not break the pipe.
has() { local tree; tree=$(walk dump) || return 1; grep -qE "$1" <<<"$tree"; }
listed() { has "list 'Colleague list'" && centre_of "list item" "[^']*, (Active|Offline|Away|Disconnected), "; }
until_true 60 listed || { walk dump >&2 || true; fail "the colleague list did not show"; }
echo "colleague list:"
walk check --rows || fail "the colleague list has unnamed controls"
shot colleagues-list

click "$(centre_of "list item" "[^']*, (Active|Offline|Away|Disconnected), ")"
opened() { centre_of "text" "Write a reply"; }
until_true 60 opened || { walk dump >&2 || true; fail "the thread did not open"; }
click "$(centre_of "text" "Write a reply")"
xdotool type --delay 5 "Hello from the team flow"
xdotool key Return
sent() { has "list item '.*Hello from the team flow"; }
until_true 60 sent || { walk dump >&2 || true; fail "the sent message did not show in the thread"; }
echo "thread:"
walk check --rows || fail "the thread has unnamed controls"
shot colleagues-thread
echo "1 passed, 0 failed"
