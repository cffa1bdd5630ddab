#!/usr/bin/env bash
# The Debian package, built by CPack from the build tree into a folder of the test's own:
# the two programs, the desktop entry, the copyright file with the project's licence and
# the built-in tables', and dependencies that name the Chinese font and the libraries.
# Usage: package_test.sh CPACK BUILD-DIR
set -euo pipefail
cpack=$1
build=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/vesk-package-XXXXXX")
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
debs=("$out"/vesk-tessivane_*.deb)
[ -f "${debs[0]}" ] || { cat "$out/cpack.log" >&2; echo "FAIL: no package made" >&2; exit 1; }
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/vesk-tessivane-cli ./usr/share/doc/vesk-tessivane/copyright; do
  grep -qxF "$f" <<< "$files" || fail "the package lacks $f"
done
if [ -x "$build/app/vesk-tessivane" ]; then
  for f in ./usr/bin/vesk-tessivane ./usr/share/applications/vesk-tessivane.desktop; do
    grep -qxF "$f" <<< "$files" || fail "the package lacks $f"
  done
fi

copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vesk-tessivane/copyright)
for text in "Copyright (c) 2026 The Vesk·Tessivane developers" "Sun Junyi" "UNICODE, INC. LICENSE AGREEMENT" \
            "Apache License, Version 2.0"; do
  grep -qF "$text" <<< "$copyright" || fail "the copyright file does not hold \"$text\""
done

depends=$(dpkg-deb -f "$deb" Depends)
for dep in fonts-wqy-zenhei libcurl qt6-translations-l10n; do
  [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
