#!/usr/bin/env bash
# A call in the real app as a person makes one: signed in as the demo owner, a conversation
# opened, a voice call started from its header; the docked call panel shows with its controls
# (read over AT-SPI, every control named), it pops out into the call window and docks back,
# and the hang-up button ends it.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   calls-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim
start_app
sign_in

click "$(walk first "list item")"
until_true 60 walk find "push button" "Voice call" || { walk dump >&2 || true; fail "no voice call button"; }
click "$(walk find "push button" "Voice call")"

# The docked panel, with its controls named.
until_true 60 walk find "push button" "Hang up" || { walk dump >&2 || true; fail "no docked call panel"; }
walk find "push button" "Mute" >/dev/null || fail "no mute button"
walk find "push button" "Open in its own window" >/dev/null || fail "no pop-out button"
shot calls-flow-docked
echo "docked call:"
walk check --rows || fail "the docked call has unnamed controls"

# Its own window, and back.
click "$(walk find "push button" "Open in its own window")"
until_true 60 walk find "push button" "Back into the main window" || { walk dump >&2 || true; fail "no call window"; }
shot calls-flow-window
echo "call window:"
walk check || fail "the call window has unnamed controls"
click "$(walk find "push button" "Back into the main window")"
until_true 60 walk find "push button" "Open in its own window" || fail "the call did not dock back"

# Hang up: the panel goes once the call has ended.
click "$(walk find "push button" "Hang up")"
gone() { ! walk find "push button" "Open in its own window"; }
until_true 60 gone || { walk dump >&2 || true; fail "the call did not end"; }
echo "1 passed, 0 failed"
