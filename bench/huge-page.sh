#!/usr/bin/env bash
# Times one letter page at print resolutions (2,400 and 4,608 dpi by
# default) written as an RGB TIFF with LZW, by pictavel-convert and by
# Ghostscript, and shows the peak resident memory of each: the page's bitmap
# alone would be 0.6 and 2 billion pixels.
#
#   bench/huge-page.sh
#
# Environment:
#   BUILD_DIR   Release build folder holding cli/pictavel-convert
#               (default: build-release in the repository)
#   DOC         the document (default: tests/data/long-234-pages.pdf, whose
#               pages are letter size and full of text)
#   PAGE        the page of DOC (default 10)
#   DPIS        the resolutions (default "2400 4608")
#   REPS        rounds of both tools in turn; medians are reported (default 1)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-release}
DOC=${DOC:-$REPO/tests/data/long-234-pages.pdf}
PAGE=${PAGE:-10}
DPIS=${DPIS:-2400 4608}
REPS=${REPS:-1}
OURS=$BUILD_DIR/cli/pictavel-convert

die() { echo "huge-page.sh: $*" >&2; exit 1; }

[[ -x $OURS ]] || die "no $OURS; build it with
  cmake -S $REPO -B $BUILD_DIR -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD_DIR -j2 --target pictavel-convert"
command -v gs >/dev/null || die "gs is missing (package ghostscript); run $REPO/scripts/install-deps"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (package time); run $REPO/scripts/install-deps"
[[ -r $DOC ]] || die "cannot read $DOC"
[[ $REPS =~ ^[1-9][0-9]*$ && $PAGE =~ ^[1-9][0-9]*$ ]] || die "REPS and PAGE must be positive whole numbers"
for dpi in $DPIS; do [[ $dpi =~ ^[1-9][0-9]*$ ]] || die "DPIS must hold whole numbers"; done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-huge.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The command of a tool writing the page at a resolution into a folder, in
# COMMAND.
command_of() {
  local tool=$1 out=$2 dpi=$3
  case $tool in
    # No time limit: on a busy machine the page may take longer than the
    # default two minutes, and Ghostscript has none either.
    ours) COMMAND=("$OURS" --quiet -t tiff -r "$dpi" --pages "$PAGE" --page-time-limit 86400 -o "$out" "$DOC") ;;
    gs) COMMAND=(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff24nc -sCompression=lzw -r"$dpi"
                 -dFirstPage="$PAGE" -dLastPage="$PAGE" -sOutputFile="$out/page.tif" "$DOC") ;;
  esac
}

# One run into a fresh folder; prints "seconds peak-kB file-bytes".
time_once() {
  local tool=$1 dpi=$2 out=$WORK/out start end bytes
  rm -rf "$out" && mkdir -p "$out"
  command_of "$tool" "$out" "$dpi"
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$WORK/rss" "${COMMAND[@]}" </dev/null >"$WORK/log" 2>&1; then
    cat "$WORK/log" >&2
    die "$tool failed at $dpi dpi"
  fi
  end=$EPOCHREALTIME
  bytes=$(find "$out" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
  rm -rf "$out"
  awk -v s="$start" -v e="$end" -v m="$(tail -n1 "$WORK/rss")" -v b="$bytes" \
    'BEGIN { printf "%.3f %d %d\n", e - s, m, b }'
}

echo "one page at print resolutions, RGB TIFF with LZW: $DOC page $PAGE, $REPS rounds in turn, $(nproc) processors"
echo "pictavel-convert: $OURS"
echo "Ghostscript: $(gs --version)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-6s %-18s %9s %9s %9s %12s\n' "dpi" "tool" "wall s" "peak MB" "file MB" "ours / gs"
for dpi in $DPIS; do
  for ((r = 0; r < REPS; r++)); do
    echo "$(time_once ours "$dpi") $(time_once gs "$dpi")"
  done | awk -v dpi="$dpi" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { ot[NR] = $1; gt[NR] = $4; if ($2 > om) om = $2; if ($5 > gm) gm = $5; ob = $3; gb = $6 }
    END {
      o = median(ot, NR); g = median(gt, NR)
      printf "%-6s %-18s %9.2f %9.1f %9.1f %12.2f\n", dpi, "pictavel-convert", o, om / 1024, ob / 1048576, o / g
      printf "%-6s %-18s %9.2f %9.1f %9.1f %12s\n", dpi, "Ghostscript", g, gm / 1024, gb / 1048576, "-"
    }'
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak MB: the largest resident memory of the run (/usr/bin/time); ours / gs: wall time ratio"
