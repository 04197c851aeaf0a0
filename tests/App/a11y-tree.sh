#!/usr/bin/env bash
# Reads the real app over AT-SPI as a screen reader would: the sign-in window; signed in by
# keyboard as the demo owner, the main window with the inbox; then with a conversation open.
# Fails on a control without a name, and when the inbox rows are not named list items.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   a11y-tree.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim
start_app

# The sign-in form, once its fields are there.
until_true 60 walk find "text" "Email" || { walk dump >&2 || true; fail "no e-mail field"; }
echo "sign-in window:"
walk check || fail "the sign-in window has unnamed controls"

sign_in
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
