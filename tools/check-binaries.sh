#!/usr/bin/env bash
# Binary files belong only where they are inputs by design: test fixtures
# (tests/<library>/fixtures/), the fuzz seeds (fuzz/corpus/), the program's
# images (resources/) and the sample statements (samples/). A binary anywhere
# else is a build product, a scratch file or a document that slipped into a
# commit; it bloats every clone for good. Prints each one and exits 1.
# A file is binary as git judges it (a NUL byte near its start, or a
# .gitattributes "binary"/"-diff"): numstat counts no lines for it.
# Checks what git tracks, staged changes included.
# Usage: tools/check-binaries.sh
set -euo pipefail
cd "$(dirname "$0")/.."
empty_tree=$(git hash-object -t tree /dev/null)
status=0
while IFS= read -r -d '' record; do
  IFS=$'\t' read -r added deleted path <<<"$record"
  if [ "$added" != "-" ] || [ "$deleted" != "-" ]; then
    continue
  fi
  case "$path" in
    tests/*/fixtures/* | tests/fixtures/* | fuzz/corpus/* | samples/*) continue ;;
    resources/*.png | resources/*.ico | resources/*.icns | resources/*.jpg | resources/*.svg) continue ;;
  esac
  echo "$path: binary file outside fixtures, fuzz corpus, resources and samples"
  status=1
done < <(git diff --cached --numstat -z --no-renames "$empty_tree")
[ "$status" = 0 ] && echo "check-binaries: every tracked binary file is a fixture, a fuzz seed, an image or a sample"
exit $status
