#!/usr/bin/env bash
# Every tracked C++ source is laid out as .clang-format says. Prints the
# files that differ and exits 1; `tools/check-format.sh --fix` rewrites them.
# Usage: tools/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format is not installed (Debian package clang-format)" >&2
  exit 1
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file: not laid out as .clang-format says (tools/check-format.sh --fix)"
    status=1
  fi
done
[ "$status" = 0 ] && echo "check-format: every C++ source follows .clang-format"
exit $status
