#!/usr/bin/env bash
# The programs and the module in a build tree: every folder of their run
# path is named. The loader reads an empty entry as the current folder,
# where anyone may have left a library of the same name.
#
#   run_path_test.sh BUILD_DIR
set -euo pipefail
build="$1"
checked=0
for binary in "$build/vestrak" "$build/vestrak-cli" "$build"/modules/*.so; do
  [ -f "$binary" ] || continue
  path="$(readelf -d "$binary" | sed -nE 's/.*\((RUN|R)PATH\).*\[(.*)\]$/\2/p')"
  case ":$path:" in
    *::*) echo "FAIL: $binary has an empty run path entry: '$path'" >&2; exit 1 ;;
  esac
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "FAIL: no program found in $build" >&2; exit 1; }
echo "$checked run paths checked"
