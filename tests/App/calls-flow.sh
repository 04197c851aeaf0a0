#!/usr/bin/env bash
# Calls in the real app as a person makes them: signed in as the demo owner, a conversation
# opened, a voice call started from its header; the docked call panel shows with its controls
# (read over AT-SPI, every control named), it pops out into the call window and docks back,
# and the hang-up button ends it. Then a video call the simulator's test participant answers:
# its moving colour bars in the docked panel and in the call window (screenshots, ink and
# motion in the stage), mute toggling the button's name, hang up.
# Runs inside run-test --keyring --xvfb (a private X server and session bus).
#   calls-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"
start_bus
start_sim --answer-calls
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

# "x y w h" of the first showing object of ROLE named NAME.
extent() {
  walk dump | grep -F "$1 '$2' @" | grep -v "(hidden)" | head -n 1 |
    sed -E 's/.*@(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/'
}
shots=${VANTIK_SHOTS:-$work}
# The stage shows a picture: most of the rectangle differs from its commonest colour (the bars,
# not black around an avatar), and it moves between two screenshots.
pictured() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 ink moved
  shot "$name"
  ink=$(python3 "$flow_dir/png-ink.py" "$shots/$name.png" "$x" "$y" "$w" "$h")
  [ "$ink" -gt $((w * h / 2)) ] || return 1
  shot "$name-later"
  moved=$(python3 "$flow_dir/png-diff.py" "$shots/$name.png" "$shots/$name-later.png" "$x" "$y" "$w" "$h")
  [ "$moved" -gt $((w * h / 20)) ]
}

# A video call from the header; the visitor answers, the clock runs.
until_true 60 walk find "push button" "Video call" || { walk dump >&2 || true; fail "no video call button"; }
click "$(walk find "push button" "Video call")"
until_true 60 walk find "push button" "Camera" || { walk dump >&2 || true; fail "no docked video call"; }
clock() { walk dump | grep -E "^ *label '[0-9]{2}:[0-9]{2}'" | grep -qv "(hidden)"; }
until_true 90 clock || { walk dump >&2 || true; fail "the visitor never joined the video call"; }
echo "docked video call:"
walk check --rows || fail "the docked video call has unnamed controls"
# The stage lies between the corner buttons at its top and the controls at its bottom.
read -r px py pw ph <<<"$(extent "push button" "Open in its own window")"
read -r hx hy hw hh <<<"$(extent "push button" "Hang up")"
stage_x=$((hx - 200)) stage_y=$((py + ph + 8)) stage_w=400 stage_h=$((hy - py - ph - 24))
[ "$stage_h" -gt 60 ] || fail "no room for the stage between the buttons ($py..$hy)"
until_true 60 pictured calls-flow-video-docked $stage_x $stage_y $stage_w $stage_h ||
  fail "the docked stage shows no moving picture"

# Mute: the button says what it does next.
click "$(walk find "push button" "Mute")"
until_true 30 walk find "push button" "Unmute" || { walk dump >&2 || true; fail "mute did not take"; }
click "$(walk find "push button" "Unmute")"
until_true 30 walk find "push button" "Mute" || { walk dump >&2 || true; fail "unmute did not take"; }

# The call window: the picture fills it.
click "$(walk find "push button" "Open in its own window")"
until_true 60 walk find "push button" "Back into the main window" || { walk dump >&2 || true; fail "no call window"; }
read -r fx fy fw fh <<<"$(extent "push button" "Full screen")"
read -r hx hy hw hh <<<"$(extent "push button" "Hang up")"
win_x=$((hx - 300)) win_y=$((fy + fh + 40)) win_w=600 win_h=$((hy - fy - fh - 80))
[ "$win_h" -gt 100 ] || fail "no room for the window's stage ($fy..$hy)"
until_true 60 pictured calls-flow-video-window $win_x $win_y $win_w $win_h ||
  fail "the call window shows no moving picture"
echo "video call window:"
walk check || fail "the video call window has unnamed controls"
click "$(walk find "push button" "Mute")"
until_true 30 walk find "push button" "Unmute" || { walk dump >&2 || true; fail "mute did not take in the window"; }

# Hang up from the window: it closes and the call is over.
click "$(walk find "push button" "Hang up")"
window_gone() { ! walk find "push button" "Back into the main window"; }
until_true 60 window_gone || { walk dump >&2 || true; fail "the video call did not end"; }
until_true 60 gone || { walk dump >&2 || true; fail "the video call stayed docked"; }
echo "2 passed, 0 failed"
