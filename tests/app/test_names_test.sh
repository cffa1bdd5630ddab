#!/usr/bin/env bash
# The names ctest lists: no parameter printout after a name (a byte dump holds memory
# addresses), no case numbered instead of named, no blank inside a name.
# Usage: test_names_test.sh CTEST BUILD-DIR
set -euo pipefail
ctest=$1
build=$2
names=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "FAIL: ctest lists no test" >&2; exit 1; }
bad=$(grep -E ' |GetParam|TypeParam|/[0-9]+$' <<< "$names" || true)
if [ -n "$bad" ]; then
  echo "FAIL: test names that ctest -R cannot pick reliably:" >&2
  head -20 <<< "$bad" >&2
  exit 1
fi
echo "test names: $(wc -l <<< "$names") tests, each named readably"
