#!/usr/bin/env bash
# Reads the same generated 100,000-row statement workbook with our reader and
# with openpyxl (read-only mode) and prints both times and their ratio.
# Usage: bench/run_excel_benchmark.sh [BUILD_DIR]   (default: build)
# openpyxl is Debian's python3-openpyxl, hence /usr/bin/python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_excel_statement" "$work/statement.xlsx" | tee "$work/ours.txt"
/usr/bin/python3 "$here/openpyxl_load.py" "$work/statement.xlsx" | tee "$work/openpyxl.txt"

# figure FILE LABEL FIELD: the best (FIELD 1) or median (FIELD 2) seconds of LABEL.
figure() {
    sed -n "s/^$2: best \([0-9.]*\) s, median \([0-9.]*\) s.*/\\$3/p" "$1"
}
ours_best="$(figure "$work/ours.txt" 'read into rows' 1)"
ours_median="$(figure "$work/ours.txt" 'read into rows' 2)"
theirs_best="$(figure "$work/openpyxl.txt" 'openpyxl read-only into rows' 1)"
theirs_median="$(figure "$work/openpyxl.txt" 'openpyxl read-only into rows' 2)"
awk -v a="$ours_best" -v b="$theirs_best" -v c="$ours_median" -v d="$theirs_median" \
    'BEGIN { printf "openpyxl / ours, read into rows: %.1fx on best runs, %.1fx on medians\n", b / a, d / c }'
