#!/usr/bin/env bash
# The main job on the bundled sample: start corvane-tally-sim (TallyPrime runs
# on Windows only), read samples/sample_statement.txt and post its rows as
# vouchers, then show what the books hold. With a display, the desktop window
# opens afterwards, the simulator still running, so the rows can be imported
# and posted by hand (port and company as printed below).
# Usage: tools/demo.sh   (after the build; BUILD=dir for another build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
sample=samples/sample_statement.txt
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. tools/simulator.sh
start_simulator "$bin/corvane-tally-sim" "$work" --company "My Company" || { echo "demo: no simulator" >&2; exit 1; }
echo "== corvane-tally-sim on 127.0.0.1:$port, company 'My Company'"

echo "== $sample read as rows"
"$bin/corvane-cli" parse --format csv "$sample" | tr -d '\r' | sed 's/^\xEF\xBB\xBF//'

echo "== posting them to TallyPrime (the simulator)"
"$bin/corvane-cli" post --port "$port" --company "My Company" --bank-ledger "Bank Account" \
  --diagnostics "${BUILD:-build}/demo_tally_diagnostics" "$sample"

echo "== vouchers in the books now"
python3 - "$port" <<'PY'
import json, sys, urllib.request
state = json.load(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/state"))
for v in state.get("vouchers", []):
    print(v.get("date", ""), v.get("type", v.get("vouchertype", "")), v.get("narration", ""), sep="  ")
print(f"{len(state.get('vouchers', []))} voucher(s)")
PY

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/corvane" ]; then
  echo "== the desktop window (TallyPrime port $port; the simulator stops when the window closes)"
  "$bin/corvane" || true
fi
