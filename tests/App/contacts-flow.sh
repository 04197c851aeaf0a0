#!/usr/bin/env bash
# The contacts page in the real app, driven as a person would with xdotool and read over
# AT-SPI: signed in as the demo owner, Ctrl+4 opens the contacts; typing in the search narrows
# the list; a click opens a profile; the phone number's copy button puts the number on the
# clipboard (read back with xclip); a conversation card opens that conversation in the inbox.
# Screenshots of each step go to VANTIK_SHOTS (else the work folder).
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   contacts-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim
start_app
sign_in

xdotool key ctrl+4
until_true 60 walk find "list" "Contacts" || { walk dump >&2 || true; fail "the contacts list did not show"; }
until_true 60 walk has "list item" "Jonas Weber" || { walk dump >&2 || true; fail "no contact rows"; }
shot contacts-list
walk check --rows || fail "the contacts list has unnamed controls"

# Search as you type.
search="Search name, email, phone, company"
click "$(walk find "text" "$search")"
xdotool type --delay 20 "jonas"
narrowed() { ! walk has "list item" "Sofia Rossi" && walk has "list item" "Jonas Weber"; }
until_true 30 narrowed || { walk dump >&2 || true; fail "the search did not narrow the list"; }
shot contacts-search

# The profile.
click "$(walk has "list item" "Jonas Weber")"
until_true 30 walk find "push button" "Copy Phone" || { walk dump >&2 || true; fail "the profile did not open"; }
shot contacts-profile
walk check --rows || fail "the profile has unnamed controls"

# Copying the phone number: the number as stored, nothing around it.
printf 'before' | xclip -selection clipboard
click "$(walk find "push button" "Copy Phone")"
copied() { [ "$(xclip -o -selection clipboard)" = "+49 30 5550 1102" ]; }
until_true 30 copied || fail "the clipboard holds '$(xclip -o -selection clipboard | od -c | head -3)'"
until_true 30 walk find "push button" "Copied Phone" || fail "the copy button did not mark the copy"

# A conversation card opens the conversation in the inbox.
click "$(walk find "page tab" "Conversations")"
until_true 30 walk has "list item" "Thanks, I'll wait." || { walk dump >&2 || true; fail "no conversation cards"; }
shot contacts-chats
click "$(walk has "list item" "Thanks, I'll wait.")"
opened() { walk find "list" "Contacts" && return 1; [ "$(walk dump | grep -c "^ *text '")" -ge 2 ]; }
until_true 60 opened || { walk dump >&2 || true; fail "the inbox did not open the conversation"; }
until_true 30 walk has "list item" "Jonas Weber, Thanks, I'll wait." ||
  { walk dump >&2 || true; fail "the inbox does not show the contact's conversation"; }
shot contacts-opened
echo "1 passed, 0 failed"
