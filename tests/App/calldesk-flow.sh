#!/usr/bin/env bash
# The call desk in the real app against the simulator's traffic, driven as an agent would:
# signed in, the desk opened from the sidebar, the queue read over AT-SPI (named rows, named
# controls), a waiting call picked and accepted on its card, the call ended and the wrap-up
# shown. Screenshots at each step.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   calldesk-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim --traffic
start_app
sign_in

# The desk, from the sidebar.
desk_entry() { walk dump | grep -E "^ *[a-z ]+ 'Call center'" | grep -v "(hidden)" | head -n 1; }
until_true 60 desk_entry || { walk dump >&2 || true; fail "no call center in the sidebar"; }
where=$(walk dump | grep -E "^ *[a-z ]+ 'Call center' @" | grep -v "(hidden)" | head -n 1 |
  sed -E 's/.*@([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
read -r x y w h <<<"$where"
click "$((x + w / 2)) $((y + h / 2))"
queued() { walk dump | grep -E "^ *list item '.*(Voice call|Video call)" | grep -qv "(hidden)"; }
until_true 60 queued || { walk dump >&2 || true; fail "the queue never showed named rows"; }
shot calldesk-flow-queue
echo "queue:"
walk check --rows || fail "the desk has unnamed controls"

# A waiting call, picked from the list and accepted on its card.
row=$(walk dump | grep -E "^ *list item '.*(Voice call|Video call)" | grep -v "(hidden)" | head -n 1 |
  sed -E 's/.*@([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
read -r x y w h <<<"$row"
click "$((x + w / 2)) $((y + h / 2))"
until_true 60 walk find "push button" "Accept" || { walk dump >&2 || true; fail "the card shows no accept"; }
shot calldesk-flow-card
echo "caller card:"
walk check --rows || fail "the caller card has unnamed controls"
click "$(walk find "push button" "Accept")"
until_true 60 walk find "push button" "End call" || { walk dump >&2 || true; fail "the accepted call shows no end"; }
shot calldesk-flow-accepted

# Ended: the wrap-up asks for a note; its action puts the focus in the composer.
click "$(walk find "push button" "End call")"
# The notice's add-note action beside the composer's own button.
wrapped() { [ "$(walk dump | grep -c "push button 'Add note' @")" -ge 2 ]; }
until_true 60 wrapped || { walk dump >&2 || true; fail "no wrap-up after the end"; }
shot calldesk-flow-ended
echo "1 passed, 0 failed"
