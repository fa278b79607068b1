#!/usr/bin/env bash
# Screenshots of the preferences window's General and Watch Folder tabs on a
# virtual 1024x768 X display, in a light and a dark palette, and a check
# that watching started from the tab converts a document that arrives in
# the watched folder.
#
#   scripts/preferences-shots.sh [BUILD_DIR [SHOTS]]
#
# Needs xvfb-run and ImageMagick (scripts/install-deps) and the
# preferences_shots target built.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$SOURCE_DIR/build}" && pwd)
SHOTS=$(mkdir -p "${2:-$(mktemp -d)}" && cd "${2:-.}" && pwd)
SHOOTER="$BUILD_DIR/tests/app/preferences_shots"

unset DBUS_SESSION_BUS_ADDRESS
status=0
for mode in light dark; do
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$SHOOTER" "$SHOTS" "$mode" || status=1
done
echo "screenshots in $SHOTS"
exit $status
