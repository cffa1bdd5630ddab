#!/usr/bin/env bash
# Regenerates every built-in table of this folder from its source.
# Usage: data/generate.sh <folder with the three UTF-8 character tables>
# The other sources are Debian packages: see install-sources.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
hanzi=${1:?usage: data/generate.sh <folder with hanzi-frequent-498.txt, hanzi-common-2500.txt, hanzi-common-1000.txt>}
python3 "$here/make_dictionary.py"
python3 "$here/make_pinyin.py"
python3 "$here/make_traditional.py"
python3 "$here/make_hanzi_tables.py" "$hanzi"
