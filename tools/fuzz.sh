#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and
# runs each for SECONDS (default 60). Seeds come from fuzz/corpus/<target>
# (crashes fixed earlier are among them, so a regression fails at once); what
# the runs find is kept in build-fuzz/corpus/<target>. A crash, a leak or an
# input slower than the per-input time-out (10 s, generous for a loaded
# machine; the slowest input is printed) fails the script.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]   (default: every fuzz_* target)
set -euo pipefail
seconds=${1:-60}
shift || true
cd "$(dirname "$0")/.."
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# In CI (CI set) warnings are errors here too: this is also the build that
# proves the libraries and corvane-cli compile cleanly under clang.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_BUILD_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WERROR=$werror \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target fuzz corvane-cli

# Largest input per target: PDFs and workbooks need room for their structure.
max_len() {
  case "$1" in
    fuzz_pdf_text) echo 32768 ;;
    fuzz_excel_statement) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for target in build-fuzz/bin/fuzz_*; do targets+=("$(basename "$target")"); done
fi
status=0
for name in "${targets[@]}"; do
  work=build-fuzz/corpus/$name
  mkdir -p "$work" "fuzz/corpus/$name"
  echo "== $name: ${seconds}s"
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      LSAN_OPTIONS="suppressions=$PWD/lsan.supp:print_suppressions=0" \
      "build-fuzz/bin/$name" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len="$(max_len "$name")" -print_final_stats=1 -artifact_prefix="build-fuzz/$name-" \
      "$work" "fuzz/corpus/$name" 2>"build-fuzz/$name.log"; then
    echo "$name FAILED; see build-fuzz/$name.log"
    tail -40 "build-fuzz/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::slowest_unit_time_sec|stat::peak_rss_mb' "build-fuzz/$name.log" | tr '\n' ' '
    echo
  fi
done
exit $status
