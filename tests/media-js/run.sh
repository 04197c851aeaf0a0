#!/bin/sh
# run.sh SIMULATOR NODE_MODULES SCENARIO: inside the private network namespace that
# tests/support/netns-run made, starts the simulator (its media room gathering on the
# namespace's addresses) and runs one scenario of the LiveKit Node client against it.
set -eu
sim="$1"; modules="$2"; scenario="$3"; here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"; trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
addresses=""
for a in ${VANTIK_NETNS_ADDRESSES:-}; do addresses="$addresses --media-address $a"; done
[ -n "$addresses" ] || { echo "run.sh: not inside tests/support/netns-run" >&2; exit 2; }
# shellcheck disable=SC2086
VANTIK_SIM_MEDIA_DEBUG=${VANTIK_SIM_MEDIA_DEBUG:-} "$sim" --port 0 --origin-out "$work/origin" $addresses >"$work/sim.log" 2>&1 & pid=$!
i=0; while [ ! -s "$work/origin" ]; do i=$((i + 1)); [ $i -lt 100 ] || { cat "$work/sim.log"; exit 1; }; sleep 0.1; done
status=0
node "$here/livekit-room.mjs" "$(cat "$work/origin")" "$modules" "$scenario" >"$work/client.log" 2>&1 || status=$?
grep -v "^{\"level\":[123]0," "$work/client.log" || true
if [ "$status" -ne 0 ]; then echo "--- simulator log"; cat "$work/sim.log"; fi
# Kept for a closer look when asked.
if [ -n "${VANTIK_MEDIA_LOGS:-}" ]; then cp "$work/sim.log" "$work/client.log" "$VANTIK_MEDIA_LOGS/"; fi
exit "$status"
