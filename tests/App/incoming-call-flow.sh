#!/usr/bin/env bash
# An incoming call in the real app as a person takes one: signed in as the demo owner, the
# simulator rings (a visitor calls the workspace), the floating call card shows with its
# buttons named, a click on its answer button takes the call into the desk, where the
# docked panel shows it with its controls; the hang-up button ends it.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   incoming-call-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim
start_app
sign_in

# Only a call that comes after the desk's first look at the queue rings.
watching() { grep -rqs --include=vantik.log "\[calls\] watching queue" "${XDG_STATE_HOME:-$HOME/.local/state}"; }
until_true 60 watching || fail "the call queue is not watched"
curl -sS --fail --cacert "$work/ca.pem" -H 'Content-Type: application/json' \
  -d '{"call_type":"voice","visitor_name":"Nadia Farahani"}' "$origin/__sim/calls/ring" >"$work/ring.json" ||
  fail "the simulator did not ring"
call=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["call_session_id"])' "$work/ring.json")

# The card, read out with the caller's name, and its buttons named.
until_true 60 walk find "push button" "Answer" || { walk dump >&2 || true; fail "no ringing card"; }
walk has "alert" "Nadia Farahani" >/dev/null || { walk dump >&2 || true; fail "the card does not name the caller"; }
walk find "push button" "Open desk" >/dev/null || fail "no open-desk button"
walk find "push button" "Decline" >/dev/null || fail "no decline button"
shot incoming-call-flow-ringing
echo "ringing card:"
walk check --rows || fail "the ringing card has unnamed controls"

# Answered from the card: the desk docks the call with its controls.
click "$(walk find "push button" "Answer")"
until_true 60 walk find "push button" "Hang up" || { walk dump >&2 || true; fail "the answered call shows no panel"; }
walk find "push button" "Mute" >/dev/null || fail "no mute button"
gone_card() { ! walk find "push button" "Answer"; }
until_true 30 gone_card || fail "the card still rings after the answer"
shot incoming-call-flow-answered
echo "answered call:"
walk check --rows || fail "the answered call has unnamed controls"

# Hang up: the panel goes once the call has ended, and the simulator has it ended.
click "$(walk find "push button" "Hang up")"
ended() {
  curl -sS --fail --cacert "$work/ca.pem" "$origin/__sim/journal" | grep -q "/api/call-center/calls/$call/end"
}
until_true 60 ended || fail "the simulator was not told the call ended"
gone() { ! walk find "push button" "Hang up"; }
until_true 60 gone || { walk dump >&2 || true; fail "the call did not end"; }
shot incoming-call-flow-ended
echo "1 passed, 0 failed"
