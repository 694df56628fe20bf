#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build,
# unpacked into a scratch root (dpkg -x, no root needed), and its programs run
# from there: corvane-cli reads the bundled sample and posts it into the
# packaged simulator over HTTP.
# Usage: test_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test_deb: $*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb made"

depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6core6 libqt6widgets6 libpoppler-qt6 tesseract-ocr tesseract-ocr-eng; do
  case "$depends" in *"$package"*) ;; *) fail "Depends lacks $package: $depends" ;; esac
done

root="$work/root"
dpkg -x "$deb" "$root"
share="$root/usr/share/corvane-pdf-to-tally"
for file in usr/bin/corvane usr/bin/corvane-cli usr/bin/corvane-tally-sim \
            usr/share/corvane-pdf-to-tally/app_icon.ico usr/share/corvane-pdf-to-tally/about_logo.jpeg \
            usr/share/corvane-pdf-to-tally/sample_statement.txt usr/share/applications/corvane-pdf-to-tally.desktop; do
  [ -e "$root/$file" ] || fail "$file is not in the package"
done

"$root/usr/bin/corvane-cli" --version | grep -q '^corvane-cli ' || fail "corvane-cli --version"
rows=$("$root/usr/bin/corvane-cli" parse --format csv "$share/sample_statement.txt" | tail -n +2 | grep -c . || true)
[ "$rows" -gt 0 ] || fail "the packaged corvane-cli read no row of the sample"

. "$(dirname "$0")/../../tools/simulator.sh"
start_simulator "$root/usr/bin/corvane-tally-sim" "$work" --company "My Company" || fail "the packaged simulator did not start"
"$root/usr/bin/corvane-cli" post --port "$port" --company "My Company" --bank-ledger "Bank Account" \
  --diagnostics "$work/diagnostics" "$share/sample_statement.txt" >"$work/post.out" 2>&1 ||
  { cat "$work/post.out" >&2; fail "post failed"; }
vouchers=$(python3 -c 'import json,sys,urllib.request; print(len(json.load(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/state")).get("vouchers", [])))' "$port")
[ "$vouchers" -eq "$rows" ] || fail "$vouchers vouchers in the books for $rows rows"
echo "test_deb: $(basename "$deb"): $rows rows read and posted from the unpacked package"
