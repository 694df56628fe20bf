#!/usr/bin/env bash
# Reads the same generated 100,000-row statement workbook with our reader and
# with openpyxl (read-only mode) and prints both times and their ratio.
# Usage: bench/run_excel_benchmark.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_excel_statement" "$work/statement.xlsx" | tee "$work/ours.txt"
/usr/bin/python3 "$here/openpyxl_load.py" "$work/statement.xlsx" | tee "$work/openpyxl.txt"

ours="$(sed -n 's/^read into rows: median \([0-9.]*\) s.*/\1/p' "$work/ours.txt")"
theirs="$(sed -n 's/^openpyxl read-only into rows: median \([0-9.]*\) s.*/\1/p' "$work/openpyxl.txt")"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "openpyxl / ours (read into rows): %.1fx\n", b / a }'
