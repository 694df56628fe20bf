#!/usr/bin/env bash
# The product ships for Windows: a POSIX-only call must sit inside a block
# that only Unix compiles (#ifdef Q_OS_UNIX / Q_OS_LINUX / __linux__ /
# __GLIBC__, or the #else of an #ifdef Q_OS_WIN / _WIN32), so that each has
# its Windows branch. Prints every call outside such a block and exits 1.
# Usage: tools/check-portability.sh [FOLDER...]   (default: src tools)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=("${@:-src tools}")
# shellcheck disable=SC2068
files=$(find ${folders[@]} -name '*.cpp' -o -name '*.h' | sort)
status=0
for file in $files; do
  awk -v file="$file" '
    function unix_only(line) { return line ~ /Q_OS_UNIX|Q_OS_LINUX|Q_OS_MACOS|__linux__|__unix__|__GLIBC__/ }
    function windows_only(line) { return line ~ /Q_OS_WIN|_WIN32/ }
    function guarded(   i) { for (i = 1; i <= depth; ++i) if (state[i]) return 1; return 0 }
    /^[ \t]*#[ \t]*if/ {
      ++depth
      negated = ($0 ~ /#[ \t]*ifndef/ || $0 ~ /!/)
      on_unix[depth] = negated ? windows_only($0) : unix_only($0)
      on_else[depth] = negated ? unix_only($0) : windows_only($0)
      state[depth] = on_unix[depth]
      next
    }
    /^[ \t]*#[ \t]*elif/ { state[depth] = unix_only($0) && $0 !~ /!/; next }
    /^[ \t]*#[ \t]*else/ { state[depth] = on_else[depth]; next }
    /^[ \t]*#[ \t]*endif/ { --depth; next }
    /^[ \t]*\/\// { next }
    /(memfd_create|prctl|sigaction|sigemptyset|socketpair|[^a-z_]fork\(|[^a-z_]isatty|getuid|geteuid|<unistd\.h>|<sys\/(mman|prctl|socket|wait|ioctl)\.h>|<signal\.h>|<csignal>|::signal\(|[^a-z_.]signal\(SIG)/ {
      if (!guarded()) { printf "%s:%d: POSIX-only outside a Unix block: %s\n", file, NR, $0; found = 1 }
    }
    END { exit found }
  ' "$file" || status=1
done
[ "$status" = 0 ] && echo "check-portability: every POSIX-only call is inside a Unix block"
exit $status
