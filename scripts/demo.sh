#!/usr/bin/env bash
# The main job, end to end on this machine: two fake EmpireCMS sites on loopback (one
# GBK, one UTF-8), a configuration with both, a few article files, one headless run,
# then the run log and what the sites received. With --window the window opens on the
# same folder instead, for the user to press the start button; closing it ends the
# demonstration and its fake sites. The demonstration folder goes at the end, unless
# --keep keeps it for a look at its configuration, run log and side files.
# Usage: scripts/demo.sh [build-dir] [--window] [--keep]
set -euo pipefail
window=false
keep=false
build=build
for arg in "$@"; do
  case $arg in
    --window) window=true ;;
    --keep) keep=true ;;
    *) build=$arg ;;
  esac
done
backend="$build/tools/vesk-fake-backend"
cli="$build/app/vesk-tessivane-cli"
program="$build/app/vesk-tessivane"
needed=("$backend" "$cli")
if $window; then
  needed=("$backend" "$program")
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: --window needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set;" \
         "run it on a desktop, or without --window for the headless demonstration" >&2
    exit 1
  fi
fi
for exe in "${needed[@]}"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing; build first" >&2; exit 1; }
done

. "$(dirname "${BASH_SOURCE[0]}")/demo_sites.sh"
demo_keep=$keep
demo_prepare "$backend"

if $window; then
  # The window reads no command line: a copy of it in the demonstration folder, which
  # it may write, keeps its configuration, logs and side files there.
  cp "$program" "$work/vesk-tessivane"
  echo "== the window on $config"
  echo "   press 开始站群更新 to post the articles; close the window to end the demonstration"
  status=0
  "$work/vesk-tessivane" || status=$?
  for name in "${site_names[@]}"; do
    echo "== $name received $(grep -c '^    enews = AddNews$' "$work/$name.out" || true) articles"
  done
  exit "$status"
fi

echo "== run log (vesk-tessivane-cli run --config $config)"
"$cli" run --config "$config"

for name in "${site_names[@]}"; do
  echo
  echo "== what $name received"
  grep -v -e '^  domain for' -e '^  user ' "$work/$name.out" || true
done
echo
echo "== the files of the demonstration folder $work"
ls -R "$work" | head -40
