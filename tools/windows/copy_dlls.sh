#!/usr/bin/env bash
# Copies into FOLDER every DLL from the UCRT64 tree that the programs in
# FOLDER import, directly or through each other (MSYS2 shell, Windows).
# Usage: tools/windows/copy_dlls.sh FOLDER
set -euo pipefail
folder=$1
changed=1
while [ "$changed" = 1 ]; do
  changed=0
  for binary in "$folder"/*.exe "$folder"/*.dll; do
    [ -e "$binary" ] || continue
    for dll in $(objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
      source="/ucrt64/bin/$dll"
      if [ -f "$source" ] && [ ! -f "$folder/$dll" ]; then
        cp "$source" "$folder/"
        changed=1
      fi
    done
  done
done
