#!/usr/bin/env bash
# The whole program on a virtual X display with a window manager: it starts, its lintel window
# is mapped and kept above, the embedded page loads and talks to the core both ways, web storage
# survives a restart, a second launch hands over and exits 0, and without a display it says so;
# then the lintel on the desktop: placement, click-through, hover, snapping, the full-screen guard,
# showing the desktop and the hotkeys; then the lintel page's own hover, which expands it under the
# pointer and moves its clickable rectangle with it; the music panel with a real player; the
# activity endpoint under a burst of hostile requests; the uninstall mode.
# Usage: tests/e2e/run.sh <build dir> [output dir]
set -euo pipefail
build=$(realpath "${1:?build dir}")
out=$(realpath -m "${2:-$build/e2e}")
mkdir -p "$out"
exec xvfb-run -a -s "-screen 0 1280x800x24" "$(dirname "$0")/session.sh" "$build" "$out"
