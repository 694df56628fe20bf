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

# The yardsticks: pdftotext (poppler-utils), openpyxl (python3-openpyxl) and
# OCRmyPDF (ocrmypdf). Installed when missing and this user may; otherwise
# the script says what to install and their lines read NO YARDSTICK.
yardsticks=(poppler-utils python3-openpyxl ocrmypdf)
missing=()
for p in "${yardsticks[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
    echo "bench: installing the yardsticks ${missing[*]}"
    if ! { $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
           { $sudo apt-get update -qq >/dev/null 2>&1 &&
             $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; }; }; then
        echo "bench: could not install ${missing[*]}; run: sudo apt-get install ${missing[*]}" >&2
    fi
fi

# bench_pdf draws pages with Qt; no display is needed.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export CORVANE_BENCH_KEEP="$work"

# A benchmark that fails (it read fewer rows than it wrote, say) still leaves
# the others to run; its lines read FAILED, never a figure, and the script
# exits 1.
status=0
declare -A failed=()
run() {
    local name=$1
    shift
    echo "== $name"
    # pipefail: the benchmark's own exit status decides.
    if ! "$@" | tee "$work/$name.txt"; then
        failed[$name]=1
        status=1
        echo "== $name FAILED"
    fi
}
run parse "$build/bin/bench_parse_statement"
run tally "$build/bin/bench_tally_xml"
run excel bench/run_excel_benchmark.sh "$build"
run pdf_text "$build/bin/bench_pdf" text
run pdf_ocr "$build/bin/bench_pdf" ocr
run pdf_scan "$build/bin/bench_pdf" scan
run pdf_photo "$build/bin/bench_pdf" photo
run window "$build/bin/bench_app_window"
run ruled "$build/bin/bench_ruled_tables"
run sim_state "$build/bin/bench_tally_sim_state"
run ledgers "$build/bin/bench_ledger_choice"

# OCRmyPDF on the office scan and the phone photo bench_pdf read, side by
# side with our whole command-line read of the same file.
# against_ocrmypdf NAME: sets ocrmypdf_NAME (seconds) and ratio_NAME (ours / OCRmyPDF).
against_ocrmypdf() {
    local pdf="$work/$1.pdf" t0 t1 t2
    [ -f "$pdf" ] && command -v ocrmypdf >/dev/null || return 0
    t0=$(date +%s.%N)
    ocrmypdf -q --force-ocr "$pdf" "$work/$1-ocrmypdf.pdf" 2>/dev/null || return 0
    t1=$(date +%s.%N)
    "$build/bin/corvane-cli" parse "$pdf" >"$work/$1.json" 2>/dev/null || true
    t2=$(date +%s.%N)
    printf -v "ocrmypdf_$1" '%s' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')"
    printf -v "ratio_$1" '%s' "$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.2f", (c - b) / (b - a) }')"
    local seconds="ocrmypdf_$1" ratio="ratio_$1"
    echo "== ocrmypdf $1: OCRmyPDF --force-ocr ${!seconds} s, corvane-cli parse / OCRmyPDF ${!ratio}"
}
against_ocrmypdf light40
against_ocrmypdf photo24

# field FILE SED-EXPRESSION: the first value the expression prints.
field() { sed -n "$2" "$1" | head -1; }
# line LABEL VALUE UNIT TARGET-TEXT AWK-CONDITION(v) [BENCHMARK], "-" for a yardstick
line() {
    local verdict
    if [ -n "${6:-}" ] && [ -n "${failed[$6]:-}" ]; then
        printf '%-58s %10s %-3s  target %-14s %s\n' "$1" "-" "" "$4" "FAILED"
        return
    fi
    if [ -z "$2" ] && [ "$5" = "-" ]; then
        verdict="NO YARDSTICK"
        status=1
    elif [ -z "$2" ]; then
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
tally=$(field "$work/tally.txt" 's/^tally_xml: .* memory reused: median \([0-9.]*\) ms.*/\1/p')
tally_fresh=$(field "$work/tally.txt" 's/^tally_xml: .* fresh memory: median \([0-9.]*\) ms.*/\1/p')
tally_touch=$(field "$work/tally.txt" 's/^  touching .* fresh pages alone: \([0-9.]*\) ms.*/\1/p')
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
ocr_ratio=$(field "$work/pdf_ocr.txt" 's/.*per-run ratio \([0-9.]*\).*/\1/p')
ocr_rows=$(field "$work/pdf_ocr.txt" 's/^dark three-page scan: .*, \([0-9]*\) rows (expected \([0-9]*\)).*/\1 \2/p')
sim_state_ratio=$(field "$work/sim_state.txt" 's/.* with (\([0-9.]*\)x;.*/\1/p')
ruled=$(field "$work/ruled.txt" 's/^ruled tables: \([0-9.]*\) pages\/second.*/\1/p')
photo_runs=$(field "$work/pdf_photo.txt" 's/^phone photo, .*: [0-9]* Tesseract runs (\([0-9.]*\) per page).*/\1/p')
scan_runs=$(field "$work/pdf_scan.txt" 's/^  balance choice, early stop *[0-9]* Tesseract runs (\([0-9.]*\) per page.*/\1/p')
excel_import_ratio=$(awk -v a="$openpyxl" -v b="$excel_parse" 'BEGIN { if (a != "" && b > 0) printf "%.1f", a / b }')
ledgers_time=$(field "$work/ledgers.txt" 's/^ledger learning: .* median \([0-9.]*\) ms.*/\1/p')
ledgers_share=$(field "$work/ledgers.txt" 's/^rows on the accountant.s ledger, learning alone: .* (\([0-9.]*\)%).*/\1/p')
ledgers_rules=$(field "$work/ledgers.txt" 's/^rows a rule covers on the accountant.s ledger: .* (\([0-9.]*\)%).*/\1/p')
window_append=$(field "$work/window.txt" 's/^append 20000 rows.*median \([0-9.]*\) ms.*/\1/p')
window_edit=$(field "$work/window.txt" 's/^edit one row of 20000.*median \([0-9.]*\) ms.*/\1/p')

echo
echo "== Summary"
line "parse_statement_text, 3,000 rows (median)" "$parse_small" ms "<= 30 ms" 'v <= 30' parse
line "parse_statement_text, 30,000 rows / 3,000 rows" "$parse_ratio" x "<= 11x" 'v <= 11' parse
line "tally_xml, 10,000 rows (median, memory reused)" "$tally" ms "< 60 ms" 'v < 60' tally
line "  the same with fresh memory each run" "$tally_fresh" ms "-" - tally
line "  touching that much fresh memory alone" "$tally_touch" ms "-" - tally
line "xlsx reader, 100,000-row workbook into rows (best)" "$excel_read" s "< 2 s" 'v < 2' excel
line "parse_excel_statement, 100,000-row workbook (best)" "$excel_parse" s "< 2 s" 'v < 2' excel
line "openpyxl read-only, same workbook into rows (best)" "$openpyxl" s "(yardstick)" -
line "openpyxl time / our whole import's time" "$excel_import_ratio" x ">= 10x" 'v >= 10' excel
line "parse_pdf, 100-page text PDF (whole process, best)" "$pdf_ours" s "(see ratio)" - pdf_text
line "pdftotext -layout, same PDF (best)" "$pdftotext" s "(yardstick)" -
line "parse_pdf time / pdftotext time" "$pdf_ratio" x "<= 1.5x" 'v <= 1.5' pdf_text
line "parse_pdf peak memory, 100-page text PDF" "$pdf_memory" MB "<= 300 MB" 'v <= 300' pdf_text
line "rows read from the 100-page PDF (read/expected)" "${pdf_rows/ //}" "" "all rows" \
    'split(v, a, "/") == 2 && a[1] == a[2]' pdf_text
line "extract_pdf_text, dark 3-page scan, parallel OCR (best)" "$ocr_ours" s "(see ratio)" - pdf_ocr
line "same Tesseract runs one after another (best)" "$ocr_sequential" s "(yardstick)" -
line "parallel OCR / sequential Tesseract, per run" "$ocr_ratio" x "<= 0.65x" 'v <= 0.65' pdf_ocr
line "rows read from the OCR'd scan (read/expected)" "${ocr_rows/ //}" "" "all rows" \
    'split(v, a, "/") == 2 && a[1] == a[2]' pdf_ocr
line "office scan, Tesseract runs per page (balance choice)" "$scan_runs" "" "<= 1.5" 'v <= 1.5' pdf_scan
line "OCRmyPDF --force-ocr, same office scan" "${ocrmypdf_light40:-}" s "(yardstick)" -
line "corvane-cli parse of the scan / OCRmyPDF time" "${ratio_light40:-}" x "<= 0.5x" 'v <= 0.5' pdf_scan
line "phone photo, Tesseract runs per page" "$photo_runs" "" "(figure)" - pdf_photo
line "phone photo, OCRmyPDF --force-ocr" "${ocrmypdf_photo24:-}" s "(yardstick)" -
line "corvane-cli parse of the photo / OCRmyPDF time" "${ratio_photo24:-}" x "(figure)" - pdf_photo
line "main window, append 20,000 rows (median)" "$window_append" ms "< 300 ms" 'v < 300' window
line "main window, one edit with 20,000 rows (median)" "$window_edit" ms "< 100 ms" 'v < 100' window
line "ruled tables, 50 pages (pages per second)" "$ruled" "/s" ">= 100" 'v >= 100' ruled
line "simulator --state / without, 10,000 vouchers" "$sim_state_ratio" x "<= 2x" 'v <= 2' sim_state
line "learn 6,000 vouchers over HTTP + classify 1,000 rows" "$ledgers_time" ms "<= 1000 ms" 'v <= 1000' ledgers
line "rows on the accountant's ledger, learning alone" "$ledgers_share" % ">= 90%" 'v >= 90' ledgers
line "rows a rule covers on the accountant's ledger" "$ledgers_rules" % "100%" 'v == 100' ledgers
exit $status
