#!/usr/bin/env bash
# The visitors page in the real app against the simulator with its traffic (visitors arrive,
# browse, idle and leave): reached from the sidebar, read over AT-SPI (every control named,
# the visitors named list items), a filter, a visitor picked with the keyboard, its session
# id copied from the panel (read back from the clipboard), and a chat started that the inbox
# opens. Screenshots along the way.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   visitors-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim --traffic
start_app
sign_in

# The centre of the first showing object of a role whose name starts with a text. The whole
# tree is read: a walker cut off mid-write would fail the pipeline.
where() {
  walk dump | awk -v role="$1" -v name="$2" '
    found || $0 ~ "\\(hidden\\)$" { next }
    {
      line = $0; sub(/^ +/, "", line)
      if (index(line, role " '\''" name) != 1) next
      if (match(line, /@-?[0-9]+,-?[0-9]+ [0-9]+x[0-9]+/)) {
        split(substr(line, RSTART + 1, RLENGTH - 1), p, /[ ,x]/)
        print int(p[1] + p[3] / 2), int(p[2] + p[4] / 2); found = 1
      }
    }' | grep .
}
rows() { walk dump | grep -c "^ *list item '.*·" || true; }

# The sidebar's Visitors row opens the page; the traffic's visitors are listed.

until_true 30 where "list item" "Visitors" || until_true 30 where "push button" "Visitors" ||
  { walk dump >&2 || true; fail "no Visitors entry in the sidebar"; }
click "$(where "list item" "Visitors" || where "push button" "Visitors")"
listed() { [ "$(rows)" -ge 3 ]; }
until_true 60 listed || { walk dump >&2 || true; fail "the visitors page listed nobody"; }
until_true 30 where "push button" "Zoom in" || fail "no map"
shot visitors-page
echo "visitors page:"
walk check --rows || fail "the visitors page has unnamed controls"

# Online only: no more rows than the online count (read from the same tree, as visitors come
# and go meanwhile).
toggle() { where "check box" "$1" || where "push button" "$1"; }
click "$(toggle "Online only")"
only_online() {
  local tree n online
  tree=$(walk dump)
  n=$(grep -c "^ *list item '.*·" <<<"$tree" || true)
  online=$(grep -oE "'Online [0-9]+'" <<<"$tree" | head -n 1 | grep -oE "[0-9]+")
  [ -n "$online" ] && [ "$n" -le "$online" ]
}
until_true 30 only_online || { walk dump >&2 || true; fail "the online filter did not apply"; }
shot visitors-online-only
click "$(toggle "Online only")"

# The keyboard: the list takes the focus, Down picks the first visitor and the panel opens.
click "$(where "list" "Visitors")"
xdotool key Escape
xdotool key Down
until_true 30 where "push button" "Open chat" || until_true 30 where "push button" "Start chat" ||
  { walk dump >&2 || true; fail "Down did not open a visitor"; }
shot visitors-picked

# The map flies to the picked visitor, so its pin comes to the map's centre: hovering there
# shows the pin's tooltip right beside the pointer, not somewhere else in the window.
tip_beside() {
  local mx my tip tx ty
  read -r mx my <<<"$(where "image" "Map of visitors" || where "graphic" "Map of visitors")"
  xdotool mousemove "$mx" "$my"
  tip=$(walk dump | grep -E "^ *tool tip '.+' @" | grep -v "(hidden)$" | head -n 1)
  [ -n "$tip" ] || return 1
  read -r tx ty <<<"$(grep -oE "@-?[0-9]+,-?[0-9]+" <<<"$tip" | tr -d @ | tr , ' ')"
  echo "pin at $mx,$my tooltip at $tx,$ty"
  [ $((tx - mx)) -ge -40 ] && [ $((tx - mx)) -le 40 ] && [ $((ty - my)) -ge -40 ] && [ $((ty - my)) -le 40 ]
}
until_true 60 tip_beside || { tip_beside || true; shot visitors-pin-tip; fail "the pin's tooltip is not beside its pin"; }
tip_beside
shot visitors-pin-tip
xdotool mousemove 5 5

# Copy the session id from the panel and read it back from the clipboard.
click "$(where "push button" "Copy session ID")"
copied() { xclip -selection clipboard -o 2>/dev/null | grep -Eq '^[0-9a-zA-Z-]{8,}$'; }
until_true 30 copied || fail "the session id did not reach the clipboard"
echo "copied $(xclip -selection clipboard -o)"
xdotool key Escape

# Start a chat with the first visitor from the panel: the inbox opens the conversation.
xdotool key Down
until_true 30 where "push button" "Open chat" || until_true 30 where "push button" "Start chat" || fail "no chat button"
click "$(where "push button" "Open chat" || where "push button" "Start chat")"
in_inbox() { ! where "push button" "Zoom in" >/dev/null && [ "$(walk dump | grep -c "^ *text '")" -ge 2 ]; }
until_true 60 in_inbox || { walk dump >&2 || true; fail "the inbox did not open the chat"; }
shot visitors-chat-opened
echo "1 passed, 0 failed"
