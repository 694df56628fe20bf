#!/usr/bin/env bash
# Builds the benchmarks (in build/, the normal build) and runs every one of
# them, outside tools included: pdftotext -layout, openpyxl on Debian's
# /usr/bin/python3, and plain one-after-another Tesseract runs. The summary
# at the end has one line per figure with its target and "ok" or "MISSED".
# The machine is shared: a missed target on a loaded machine is worth a rerun.
# Usage: tools/bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake -S . -B "$build" -G Ninja -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench

# bench_pdf draws pages with Qt; no display is needed.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A benchmark that fails still leaves the others to run; its figures show
# as NO FIGURE and the script exits 1.
status=0
run() {
    local name=$1
    shift
    echo "== $name"
    "$@" | tee "$work/$name.txt" || status=1
}
run parse "$build/bin/bench_parse_statement"
run tally "$build/bin/bench_tally_xml"
run excel bench/run_excel_benchmark.sh "$build"
run pdf_text "$build/bin/bench_pdf" text
run pdf_ocr "$build/bin/bench_pdf" ocr
run window "$build/bin/bench_app_window"

# field FILE SED-EXPRESSION: the first value the expression prints.
field() { sed -n "$2" "$1" | head -1; }
# line LABEL VALUE UNIT TARGET-TEXT AWK-CONDITION(v), "-" for a yardstick
line() {
    local verdict
    if [ -z "$2" ]; then
        verdict="NO FIGURE"
        status=1
    elif [ "$5" = "-" ]; then
        verdict=""
    elif awk -v v="$2" "BEGIN { exit !($5) }"; then
        verdict="ok"
    else
        verdict="MISSED"
    fi
    printf '%-58s %10s %-3s  target %-14s %s\n' "$1" "$2" "$3" "$4" "$verdict"
}

parse_small=$(field "$work/parse.txt" 's/^parse_statement_text 3,000 rows.*median \([0-9.]*\) ms.*/\1/p')
parse_ratio=$(field "$work/parse.txt" 's/^parse_statement_text 30,000 rows.*, \([0-9.]*\)x the 3,000-row time.*/\1/p')
tally=$(field "$work/tally.txt" 's/^tally_xml: .* median \([0-9.]*\) ms.*/\1/p')
excel_read=$(field "$work/excel.txt" 's/^read into rows: best \([0-9.]*\) s.*/\1/p')
excel_parse=$(field "$work/excel.txt" 's/^parse_excel_statement: best \([0-9.]*\) s.*/\1/p')
openpyxl=$(field "$work/excel.txt" 's/^openpyxl read-only into rows: best \([0-9.]*\) s.*/\1/p')
excel_ratio=$(field "$work/excel.txt" 's/^openpyxl \/ ours, read into rows: \([0-9.]*\)x on best runs.*/\1/p')
pdf_ours=$(field "$work/pdf_text.txt" 's/.*parse_pdf (whole process) \([0-9.]*\) s.*/\1/p')
pdftotext=$(field "$work/pdf_text.txt" 's/.*pdftotext -layout \([0-9.]*\) s.*/\1/p')
pdf_ratio=$(field "$work/pdf_text.txt" 's/.*pdftotext -layout [0-9.]* s, ratio \([0-9.]*\).*/\1/p')
pdf_memory=$(field "$work/pdf_text.txt" 's/.*peak memory of parse_pdf process: \([0-9.]*\) MB.*/\1/p')
pdf_rows=$(field "$work/pdf_text.txt" 's/^100-page text statement: \([0-9]*\) rows (expected \([0-9]*\)).*/\1 \2/p')
ocr_ours=$(field "$work/pdf_ocr.txt" 's/.*extract_pdf_text \([0-9.]*\) s.*/\1/p')
ocr_sequential=$(field "$work/pdf_ocr.txt" 's/.*sequential runs \([0-9.]*\) s.*/\1/p')
ocr_ratio=$(field "$work/pdf_ocr.txt" 's/.*sequential runs [0-9.]* s, ratio \([0-9.]*\).*/\1/p')
ocr_rows=$(field "$work/pdf_ocr.txt" 's/^dark three-page scan: .*, \([0-9]*\) rows (expected \([0-9]*\)).*/\1 \2/p')
window_append=$(field "$work/window.txt" 's/^append 20000 rows.*median \([0-9.]*\) ms.*/\1/p')
window_edit=$(field "$work/window.txt" 's/^edit one row of 20000.*median \([0-9.]*\) ms.*/\1/p')

echo
echo "== Summary"
line "parse_statement_text, 3,000 rows (median)" "$parse_small" ms "<= 50 ms" 'v <= 50'
line "parse_statement_text, 30,000 rows / 3,000 rows" "$parse_ratio" x "<= 12x" 'v <= 12'
line "tally_xml, 10,000 rows (median)" "$tally" ms "< 100 ms" 'v < 100'
line "xlsx reader, 100,000-row workbook into rows (best)" "$excel_read" s "< 2 s" 'v < 2'
line "parse_excel_statement, 100,000-row workbook (best)" "$excel_parse" s "< 2 s" 'v < 2'
line "openpyxl read-only, same workbook into rows (best)" "$openpyxl" s "(yardstick)" -
line "openpyxl time / our reader's time" "$excel_ratio" x ">= 10x" 'v >= 10'
line "parse_pdf, 100-page text PDF (whole process, best)" "$pdf_ours" s "(see ratio)" -
line "pdftotext -layout, same PDF (best)" "$pdftotext" s "(yardstick)" -
line "parse_pdf time / pdftotext time" "$pdf_ratio" x "<= 2x" 'v <= 2'
line "parse_pdf peak memory, 100-page text PDF" "$pdf_memory" MB "<= 300 MB" 'v <= 300'
line "rows read from the 100-page PDF (read/expected)" "${pdf_rows/ //}" "" "all rows" \
    'split(v, a, "/") == 2 && a[1] == a[2]'
line "extract_pdf_text, dark 3-page scan, parallel OCR (best)" "$ocr_ours" s "(see ratio)" -
line "same Tesseract runs one after another (best)" "$ocr_sequential" s "(yardstick)" -
line "parallel OCR time / sequential Tesseract time" "$ocr_ratio" x "<= 0.65x" 'v <= 0.65'
line "rows read from the OCR'd scan (read/expected)" "${ocr_rows/ //}" "" "all rows" \
    'split(v, a, "/") == 2 && a[1] == a[2]'
line "main window, append 20,000 rows (median)" "$window_append" ms "< 300 ms" 'v < 300'
line "main window, one edit with 20,000 rows (median)" "$window_edit" ms "< 100 ms" 'v < 100'
exit $status
