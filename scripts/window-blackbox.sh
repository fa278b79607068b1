#!/usr/bin/env bash
# Black-box run of the window on a virtual 1024x768 X display: opens three
# corpus documents, chooses PNG at 100 dpi, converts all of them into a
# folder, answers the closing report and checks that the folder holds
# exactly the expected files; then converts a large document at 300 dpi,
# cancels it from the progress sheet and quits, checking that the pages
# written before the cancel are kept, with no temporary file beside them,
# and that quitting stored the options and the window's place.
# Screenshots of the options panel, the progress sheet and the closing
# report go to SHOTS.
#
#   scripts/window-blackbox.sh [BUILD_DIR [SHOTS]]
#
# Needs xvfb-run, xdotool and ImageMagick (scripts/install-deps). The clicks
# follow the window's layout at its starting size of 1000 x 680.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$SOURCE_DIR/build}" && pwd)
SHOTS=$(mkdir -p "${2:-$(mktemp -d)}" && cd "${2:-.}" && pwd)
APP="$BUILD_DIR/app/pictavel"
CORPUS="$SOURCE_DIR/tests/data"

if [[ -z "${PICTAVEL_ON_DISPLAY:-}" ]]; then
  PICTAVEL_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$BUILD_DIR" "$SHOTS"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
export QT_QPA_PLATFORM=xcb
# It finds the windows by their English titles, whatever the caller's locale.
export LC_ALL=C.UTF-8 LANGUAGE=
unset DBUS_SESSION_BUS_ADDRESS
OUT="$WORK/out"
mkdir -p "$XDG_CONFIG_HOME" "$OUT"
failures=0

check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   - $1"; else echo "FAIL - $1"; failures=$((failures + 1)); fi
}

# Visible top-level windows of the program whose title is the given text
# (the program adds " — Pictavel" to the titles of its dialogs).
windows_named() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$APP_PID" --name '.' 2>/dev/null); do
    case "$(xdotool getwindowname "$window" 2>/dev/null)" in
      "$1" | "$1 — Pictavel") echo "$window" ;;
    esac
  done
}

wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
  local deadline=$((SECONDS + $1))
  until "${@:2}"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

main_is_up() { [[ -n $(windows_named Pictavel) ]]; }
report_is_up() { [[ $(windows_named Pictavel | wc -l) -ge 2 ]]; }
sheet_is_up() { [[ -n $(windows_named Converting) ]]; }
sheet_is_gone() { [[ -z $(windows_named Converting) ]]; }

# Clicks at a point of the main window, given from its top-left corner.
click_at() {
  xdotool mousemove --window "$MAIN" "$1" "$2" click 1
  sleep 0.4
}

answer_report() {  # answer_report SHOT: the default button (OK)
  local report
  report=$(windows_named Pictavel | grep -vx "$MAIN" | head -1)
  sleep 0.5
  import -window root "$1"
  xdotool windowfocus --sync "$report" key Return
}

"$APP" "$CORPUS/F1040.PDF" "$CORPUS/rotate-180.pdf" "$CORPUS/tracemonkey.pdf" &
APP_PID=$!
check "the window opens" wait_for 20 main_is_up
MAIN=$(windows_named Pictavel | head -1)
sleep 3  # the three documents are added
xdotool windowfocus --sync "$MAIN"

# PNG from the image-type list, 100 in the resolution field.
click_at 265 544
xdotool type --delay 50 "PNG"
xdotool key Return
click_at 150 572
xdotool key ctrl+a
xdotool type --delay 50 "100"
xdotool key Tab
sleep 0.5
import -window root "$SHOTS/options.png"

# Convert All into the folder.
click_at 917 655
sleep 1
xdotool type --delay 20 "$OUT"
xdotool key Return
wait_for 60 sheet_is_gone || true
check "the closing report is shown" wait_for 30 report_is_up
answer_report "$SHOTS/report.png"
sleep 1

expected=$(printf '%s\n' F1040/ F1040/F1040-1.png F1040/F1040-2.png rotate-180/ rotate-180/rotate-180.png \
  tracemonkey/ $(for n in $(seq -w 1 14); do echo "tracemonkey/tracemonkey-$n.png"; done) | sort)
actual=$(cd "$OUT" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
check "the folder holds exactly the expected files" test "$expected" = "$actual"
check "pages are PNG at 100 dpi (850 x 1100 for a letter page)" \
  test "$(identify -format '%m %wx%h' "$OUT/F1040/F1040-1.png")" = "PNG 850x1100"

# A large document at 300 dpi: the sheet stays up long enough to be seen,
# then Cancel ends the export without a report.
"$APP" "$CORPUS/long-234-pages.pdf"  # handed to the running program
sleep 3
xdotool windowfocus --sync "$MAIN"
click_at 150 572
xdotool key ctrl+a
xdotool type --delay 50 "300"
xdotool key Tab
click_at 917 619  # Convert: the newly added document is the selection
sleep 1
xdotool type --delay 20 "$OUT"
xdotool key Return
check "the progress sheet shows" wait_for 20 sheet_is_up
sleep 4
import -window root "$SHOTS/progress.png"
xdotool windowfocus --sync "$(windows_named Converting | head -1)" key Escape
check "Cancel closes the sheet" wait_for 60 sheet_is_gone
sleep 2
check "a cancelled export shows no report" test "$(windows_named Pictavel | wc -l)" -eq 1
check "the cancelled document kept the pages written" \
  bash -c 'compgen -G "$1/long-234-pages-*.png" >/dev/null' _ "$OUT/long-234-pages"
check "no temporary file is left" test -z "$(find "$OUT" -name '*.tmp')"

# Quitting stores the four options, the two adding options and the
# window's place (five keys).
xdotool windowfocus --sync "$MAIN" key ctrl+q
check "the program quits" wait_for 20 bash -c "! kill -0 $APP_PID 2>/dev/null"
PREFS="$XDG_CONFIG_HOME/Pictavel/Pictavel/org.pictavel.Pictavel-Pref.plist"
check "quitting stored the options" \
  test "$(grep -c '<key>' "$PREFS" 2>/dev/null)" = 11 -a -n "$(grep -A1 ImageResolutionOption "$PREFS" | grep '>300<')"

echo "screenshots in $SHOTS"
exit $((failures > 0))
