# Sourced by scripts that need a corvane-tally-sim on a free port:
#   . tools/simulator.sh; start_simulator BIN/corvane-tally-sim WORK_DIR [ARGS...]
# sets sim_pid and port (the caller kills sim_pid when done) or fails.
start_simulator() {
  local program=$1 work=$2
  shift 2
  "$program" --port 0 --quiet "$@" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$work/sim.out" | head -n 1 | cut -d: -f2 || true)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "the simulator did not start:" >&2
  cat "$work/sim.out" >&2
  return 1
}
