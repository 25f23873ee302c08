#!/usr/bin/env bash
# The whole program on a virtual X display with a window manager: it starts, its lintel window
# is mapped and kept above, the embedded page loads and talks to the core both ways, web storage
# survives a restart, a second launch hands over and exits 0, and without a display it says so;
# then the lintel on the desktop: placement, click-through, hover, snapping, the full-screen guard,
# showing the desktop and the hotkeys; then the lintel page's own hover, which expands it under the
# pointer and moves its clickable rectangle with it; then, against a stand-in for BlueZ, the
# Bluetooth device list and a connection announced to the page; the lintel's alerts: the
# memory banner over fixture counters, a sample from the settings window, and timers that keep
# time while it is hidden; then files dragged onto the lintel from another program, and the
# thumbnails of dropped pictures; the activity endpoint under a burst of hostile requests; then
# the control centre opened by a second launch, twice at once, after a close and by a right
# click; the web views' hardening; the restart after the lintel's web process is killed,
# until the limit; against a stand-in for Google, a calendar sign-in through the desktop's
# browser, its first sync reaching the lintel, its events in the calendar widget and the
# collapsed row, and the sign-out; and, on a bus with a notification server, a real
# notify-send's card with its app's icon, and none for a muted app.
# Usage: tests/e2e/run.sh <build dir> [output dir]
set -euo pipefail
build=$(realpath "${1:?build dir}")
out=$(realpath -m "${2:-$build/e2e}")
mkdir -p "$out"
# A session bus of its own, as every desktop session has one; it ends with the session. No
# accessibility bus: nothing here reads it, and starting one only slows the program's start.
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$(dirname "$0")/session.sh" "$build" "$out"
