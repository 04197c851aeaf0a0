#!/usr/bin/env bash
# Calls in the real app as a person makes them: signed in as the demo owner, a conversation
# opened, a voice call started from its header; the docked call panel shows with its controls
# (read over AT-SPI, every control named), it pops out into the call window and docks back,
# and the hang-up button ends it. Then a video call the simulator's test participant answers:
# its moving colour bars in the docked panel and in the call window (screenshots, ink and
# motion in the stage), mute toggling the button's name, hang up.
# Runs inside run-test --keyring --xvfb --pulse (a private X server, session bus and PulseAudio).
#   calls-flow.sh <vantik> <vantik-backend-sim>
set -euo pipefail
app=$1
sim=$2
source "$(dirname "$0")/app-flow.sh"

# One rectangle of the screen as a PNG in the work folder: small enough to read quickly.
area_shot() {
  gst-launch-1.0 -q ximagesrc num-buffers=1 use-damage=false startx="$2" starty="$3" \
    endx=$(($2 + $4 - 1)) endy=$(($3 + $5 - 1)) ! videoconvert ! pngenc ! filesink location="$work/$1.png"
}
# The stage shows a picture: most of the rectangle differs from its commonest colour (the bars,
# not black around an avatar), and it moves between two captures.
pictured() {
  local x=$1 y=$2 w=$3 h=$4 ink moved
  area_shot stage-a "$x" "$y" "$w" "$h" || return 1
  ink=$(python3 "$flow_dir/png-ink.py" "$work/stage-a.png" 0 0 "$w" "$h")
  [ "$ink" -gt $((w * h / 2)) ] || return 1
  area_shot stage-b "$x" "$y" "$w" "$h" || return 1
  moved=$(python3 "$flow_dir/png-diff.py" "$work/stage-a.png" "$work/stage-b.png" 0 0 "$w" "$h")
  [ "$moved" -gt $((w * h / 20)) ]
}

# Most of the rectangle is the call window's dark background: the window is drawn.
dark_area() {
  area_shot window "$@" || return 1
  python3 - "$flow_dir/png-ink.py" "$work/window.png" <<'PY'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("png_ink", sys.argv[1])
png = importlib.util.module_from_spec(spec)
spec.loader.exec_module(png)
width, height, channels, rows = png.rows(sys.argv[2], 1 << 30)
dark = sum(1 for row in rows for i in range(0, width * channels, channels) if max(row[i:i + 3]) < 40)
sys.exit(0 if dark * 10 > width * height * 6 else 1)
PY
}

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
# Its controls reach AT-SPI before its first frame is on the screen: the shot waits for it.
read -r bx by <<<"$(walk find "push button" "Back into the main window")"
until_true 30 dark_area $((bx - 300)) $((by + 30)) 250 60 || fail "the call window is not on the screen"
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
until_true 60 pictured $stage_x $stage_y $stage_w $stage_h || fail "the docked stage shows no moving picture"
shot calls-flow-video-docked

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
until_true 60 pictured $win_x $win_y $win_w $win_h || fail "the call window shows no moving picture"
shot calls-flow-video-window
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
