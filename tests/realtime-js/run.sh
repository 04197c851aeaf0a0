#!/bin/sh
# run.sh SIMULATOR NODE_MODULES: starts the simulator on a free loopback port, runs the
# Centrifugo JavaScript client against it, stops the simulator.
set -eu
sim="$1"; modules="$2"; here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"; trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$sim" --port 0 --origin-out "$work/origin" >"$work/sim.log" 2>&1 & pid=$!
i=0; while [ ! -s "$work/origin" ]; do i=$((i + 1)); [ $i -lt 100 ] || { cat "$work/sim.log"; exit 1; }; sleep 0.1; done
flags=""
node -e 'process.exit(typeof WebSocket === "undefined" ? 1 : 0)' || flags="--experimental-websocket"
NODE_PATH="$modules" node $flags "$here/centrifuge-client.js" "$(cat "$work/origin")"
