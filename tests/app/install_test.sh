#!/usr/bin/env bash
# `cmake --install` into a prefix of its own: the two programs and nothing else in bin,
# both start from there, the copyright file is in the doc folder, and the desktop entry
# names a program and an icon that are installed beside it.
# Usage: install_test.sh BUILD-DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vesk-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

programs=$(cd "$prefix/bin" && ls | sort | tr '\n' ' ')
[ "$programs" = "vesk-tessivane vesk-tessivane-cli " ] || fail "bin holds: $programs"

# The runner answers a bad command line with its usage: it starts from the prefix.
set +e
usage=$("$prefix/bin/vesk-tessivane-cli" 2>&1)
code=$?
set -e
[ "$code" -eq 2 ] && [[ $usage == *"Usage: vesk-tessivane-cli [OPTIONS] SUBCOMMAND"* ]] || fail "the installed runner: $code $usage"

grep -q "MIT" "$prefix/share/doc/vesk-tessivane/copyright" 2>/dev/null || fail "no copyright file in share/doc/vesk-tessivane"

entry="$prefix/share/applications/vesk-tessivane.desktop"
if [ ! -f "$entry" ]; then
  fail "no desktop entry"
else
  key() { sed -n "s/^$1=//p" "$entry"; }
  [ -x "$prefix/bin/$(key Exec)" ] || fail "Exec=$(key Exec) is not an installed program"
  icon=$(key Icon)
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
  for size in 16 32 48 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}x${size} icon $icon"
  done
  [ "$(key Terminal)" = false ] || fail "Terminal is not false"
  [ -n "$(key 'Name\[zh_CN\]')" ] || fail "no Chinese name"
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "install: the programs, the desktop entry and the icon are in place"
