#!/usr/bin/env bash
# The e-mail section in the real app, driven as a person would with xdotool and read over
# AT-SPI: signed in as the demo owner, the sidebar's Email opens the mailbox; a click opens a
# thread and its mail paints in the contained web view, which brings in the web engine (none of
# its libraries is mapped before the first mail), and so does a thread of 200 messages
# (5 MB of page); as root the app runs the reader without its sandbox and says so once; a reply typed and sent reaches the
# simulator once, with the thread's id; a new mail written in the compose sheet goes without
# one. Fails on a control without a name and when the thread rows are not named list items;
# keeps screenshots of each step in VANTIK_SHOTS (else the work folder).
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   email-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
# The mail reader is Chromium (Qt WebEngine), whose sandbox refuses to start as root; the app
# decides that itself, so nothing here turns the sandbox off.
unset QTWEBENGINE_DISABLE_SANDBOX QTWEBENGINE_CHROMIUM_FLAGS
# The demo data with a long thread beside it: 200 newsletters of about 25 KB each.
cp -r "$flow_dir/../../tools/backend-sim/data" "$work/data"
/usr/bin/python3 - "$work/data/email_threads.json" <<'PY'
import json, sys
path = sys.argv[1]
threads = json.load(open(path))
def newsletter(i):
    out, row = "<table width=\"100%\"><tr><td>", 0
    while len(out) < 25000:
        out += ("<table width=\"600\" align=\"center\"><tr><td style=\"padding:12px;color:#333\">"
                "<h2 style=\"margin:0\">Item %d.%d</h2><p>Our <b>spring</b> range &amp; <i>summer</i> preview, "
                "row %d. <a href=\"https://shop.example.com/p/%d/%d\">See more</a></p></td></tr></table>"
                % (i, row, row, i, row))
        row += 1
    return out + "</td></tr></table>"
messages = [{"id": "em-long-%d" % i, "direction": "inbound",
             "from_address": "Brand Partner <news@brand-partner.example>",
             "to_addresses": ["support@demo-shop.vantik.test"], "html_body": newsletter(i), "text_body": None,
             "snippet": "Our spring range", "is_read": True,
             "sent_at": "2026-01-05T%02d:%02d:00Z" % (i // 60, i % 60)} for i in range(200)]
threads.append({"id": "et-long", "workspace_id": "ws-demo", "provider": "gmail", "subject": "Two hundred newsletters",
                "labels": ["INBOX"], "is_read": True, "is_starred": False,
                "participants": [{"email": "news@brand-partner.example", "name": "Brand Partner"}],
                "messages": messages})
json.dump(threads, open(path, "w"))
PY
start_bus
start_sim --data "$work/data"
start_app
sign_in

# Read whole before grep looks, so an early match does not break the pipe.
has() { local tree; tree=$(walk dump) || return 1; grep -qE "$1" <<<"$tree"; }
# The extents ("x y w h") of the first (or with `last`, the last) showing object of `role`
# named exactly `name` (neither holds a pattern's special characters).
extents_of() {
  local tree pick=${3:-first}
  tree=$(walk dump) || return 1
  grep -E "^ *$1 '$2' @" <<<"$tree" | grep -v "(hidden)" | if [ "$pick" = last ]; then tail -n 1; else head -n 1; fi |
    sed -E 's/.*@(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/' | grep .
}
centre_of() {
  local x y w h
  read -r x y w h < <(extents_of "$@") || return 1
  echo "$((x + w / 2)) $((y + h / 2))"
}
# The simulator's journal: every request it answered, one "METHOD target body" a line.
journal() {
  python3 -c 'import json, ssl, sys, urllib.request
context = ssl.create_default_context(cafile=sys.argv[1])
with urllib.request.urlopen(sys.argv[2] + "/__sim/journal", context=context) as answer:
    for r in json.load(answer)["requests"]:
        print(r["method"], r["target"], r["body"].replace("\n", " "))' "$work/ca.pem" "$origin"
}
# The bodies of the sends the simulator took, one JSON object a line.
sends() { journal | awk '$1 == "POST" && $2 ~ /^\/api\/email-inbox\/[^\/]+\/send$/ { $1 = $2 = ""; print }'; }
# How many sends have `thread_id` equal to $1 ("none": sends without one).
sends_with() {
  sends | python3 -c 'import json, sys
want = sys.argv[1]
n = 0
for line in sys.stdin:
    body = json.loads(line)
    if (want == "none" and "thread_id" not in body) or body.get("thread_id") == want:
        n += 1
print(n)' "$1"
}

# The libraries of the web engine the app has mapped (none until a mail is shown).
engine_mapped() { grep -c "libQt6WebEngine" "/proc/$app_pid/maps" || true; }

# The sidebar's Email.
until_true 60 walk find "push button" "Email" || { walk dump >&2 || true; fail "no Email in the sidebar"; }
[ "$(engine_mapped)" -eq 0 ] || fail "the web engine was loaded before any mail was shown"
click "$(walk find "push button" "Email")"
until_true 60 walk find "list" "Threads" || { walk dump >&2 || true; fail "the mailbox list did not show"; }
subject="Order #5531 — where is my parcel?"
until_true 60 walk has "list item" "$subject" || { walk dump >&2 || true; fail "no thread rows"; }
shot email-list
walk check --rows || fail "the mailbox list has unnamed controls"
[ "$(engine_mapped)" -eq 0 ] || fail "the mailbox list loaded the web engine"

# A thread, read in the web view: the reader's area holds drawn text, not an empty page.
click "$(walk has "list item" "$subject")"
until_true 60 walk find "text" "Write your reply…" || { walk dump >&2 || true; fail "the thread did not open"; }
until_true 60 extents_of "push button" "Forward" >/dev/null || fail "the thread header did not show"
# The reader: right of the list, between the thread's header and the reply box. A painted
# thread covers far more of it with its message cards than a spinner or a blank page.
reader_area() {
  local lx ly lw lh fx fy fw fh tx ty tw th
  read -r lx ly lw lh < <(extents_of "list" "Threads") || return 1
  read -r fx fy fw fh < <(extents_of "push button" "Forward") || return 1
  read -r tx ty tw th < <(extents_of "page tab list" "Reply") || return 1
  echo "$((lx + lw)) $((fy + fh)) $((fx + fw - lx - lw)) $((ty - fy - fh))"
}
painted() {
  local x y w h
  read -r x y w h < <(reader_area) || return 1
  [ "$w" -gt 100 ] && [ "$h" -gt 100 ] || return 1
  shot email-thread
  [ "$(python3 "$flow_dir/png-ink.py" "${VANTIK_SHOTS:-$work}/email-thread.png" "$x" "$y" "$w" "$h")" -gt 20000 ]
}
until_true 90 painted || { walk dump >&2 || true; fail "the mail reader painted nothing"; }
[ "$(engine_mapped)" -gt 0 ] || fail "the mail painted without the web engine"
walk check --rows || fail "the thread pane has unnamed controls"

# The long thread paints in the web view too (not as plain text), then back to the first.
long="Two hundred newsletters"
until_true 60 walk has "list item" "$long" || { walk dump >&2 || true; fail "no row for the long thread"; }
click "$(walk has "list item" "$long")"
until_true 60 walk find "text" "Write your reply…" || fail "the long thread did not open"
until_true 120 painted || { walk dump >&2 || true; fail "the long thread painted nothing"; }
shot email-long-thread
! has "could not be shown as a page" || fail "the long thread fell back to plain text"
click "$(walk has "list item" "$subject")"
until_true 90 painted || { walk dump >&2 || true; fail "the first thread did not paint again"; }

# As root, the reader ran without the sandbox and the log says so once; Chromium never refused.
if [ "$(id -u)" -eq 0 ]; then
  log=$(find "$XDG_STATE_HOME" -name vantik.log | head -n 1)
  [ -n "$log" ] || fail "no log"
  [ "$(grep -c "running as root: the web engine runs without its sandbox" "$log")" -eq 1 ] ||
    fail "the log does not say once that the reader runs without its sandbox"
  ! grep -q "Running as root without --no-sandbox" "$work/app.log" || fail "Chromium refused to start as root"
fi

# The reply: typed into the box and sent with its button; the simulator takes it once.
before=$(sends_with et-1001)
click "$(walk find "text" "Write your reply…")"
click "$(walk find "text" "Write your reply…")"
xdotool type --delay 5 "Thanks, it arrived."
sendable() { [ "$(walk state "push button" "Send" 2>/dev/null)" != "" ]; }
until_true 30 sendable || fail "no send button"
shot email-reply
click "$(walk find "push button" "Send")"
sent() { [ "$(sends_with et-1001)" -eq $((before + 1)) ]; }
until_true 60 sent || { journal >&2 || true; fail "the reply did not reach the simulator with its thread id"; }
until_true 60 walk has "list item" "$subject, Thanks, it arrived." || { walk dump >&2 || true; fail "the row does not show the reply"; }
shot email-replied
[ "$(sends_with et-1001)" -eq $((before + 1)) ] || fail "the reply went more than once"

# A new mail from the compose sheet, sent with Ctrl+Return: no thread id.
fresh=$(sends_with none)
click "$(walk find "push button" "New e-mail")"
until_true 30 walk find "text" "Subject" || { walk dump >&2 || true; fail "the compose sheet did not open"; }
# The reply box's To is still there, under the sheet: the sheet's comes last.
click "$(centre_of "text" "To" last)"
xdotool type --delay 5 "jonas.weber@example.com"
click "$(walk find "text" "Subject")"
xdotool type --delay 5 "Your invoice"
click "$(walk find "text" "Message text")"
xdotool type --delay 5 "The invoice is on its way."
shot email-compose
walk check || fail "the compose sheet has unnamed controls"
xdotool key ctrl+Return
composed() { [ "$(sends_with none)" -eq $((fresh + 1)) ]; }
until_true 60 composed || { journal >&2 || true; fail "the new mail did not reach the simulator"; }
closed() { ! walk find "text" "Subject"; }
until_true 30 closed || fail "the compose sheet stayed open after the send"
sends | grep -q '"subject":"Your invoice"' || fail "the new mail went without its subject"
shot email-composed
echo "1 passed, 0 failed"
