#!/usr/bin/env bash
# Installs what Pictavel needs, builds it, and starts it with FILE... in its
# list. Without a display, FILE... (or the user manual) is converted into
# ./pictavel-output/ with the command-line converter instead.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"

"$HERE/scripts/install-deps"
cmake -S "$HERE" -B "$HERE/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$HERE/build" -j"$(nproc)" --target pictavel-convert $( [[ -f "$HERE/app/CMakeLists.txt" ]] && echo pictavel )

APP="$HERE/build/app/pictavel"
if [[ -x "$APP" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec "$APP" "$@"
fi

if [[ -x "$APP" ]]; then
  echo "run.sh: no display found; converting with the command-line converter instead" >&2
fi
if (($# == 0)); then
  set -- "$HERE/resources/Pictavel User Manual.pdf"
fi
exec "$HERE/build/cli/pictavel-convert" -o "$PWD/pictavel-output" "$@"
