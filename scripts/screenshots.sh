#!/usr/bin/env bash
# The README's pictures of the window, taken under Xvfb (a real X server) on the
# demonstration's folder and fake sites: the main window idle and during a run, the log
# window and the text-list dialog, into docs/screenshots/. Needs xvfb-run; starts
# nothing it does not stop.
# Usage: scripts/screenshots.sh BUILD-DIR
set -euo pipefail
build=${1:?usage: scripts/screenshots.sh BUILD-DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$(dirname "$here")/docs/screenshots"
backend="$build/tools/vesk-fake-backend"
driver="$build/tools/vesk-window-shots"
for exe in "$backend" "$driver"; do
  [ -x "$exe" ] || { echo "screenshots: $exe is missing; build first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (bash scripts/setup.sh)" >&2; exit 1; }

. "$here/demo_sites.sh"
# Long pauses between articles, so that the run is caught while it goes on.
demo_prepare "$backend" 1.5 2.5
mkdir -m 700 "$work/runtime"

# Wide enough for the main window and the log window side by side.
XDG_RUNTIME_DIR="$work/runtime" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$driver" "$work" "$out"

# Screenshots of a window use few colours: a palette keeps each file small.
if command -v convert >/dev/null; then
  for png in "$out"/*.png; do convert "$png" +dither -colors 128 "PNG8:$png"; done
else
  echo "screenshots: ImageMagick's convert is missing; the pictures stay full colour" >&2
fi
ls -l "$out"
