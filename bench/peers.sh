#!/usr/bin/env bash
# Times pictavel-convert against pdftoppm (poppler) and mutool draw (MuPDF)
# on the same PDFs, at the same resolution and output format.
#
#   bench/peers.sh [PDF...]
#
# Without arguments it takes every document of tests/data that opens,
# is not encrypted and has at least one page (MANIFEST.tsv). Environment:
#   BUILD_DIR   Release build folder holding cli/pictavel-convert
#               (default: build-release in the repository)
#   CORPUS_DIR  the test documents (default: tests/data in the repository)
#   REPS        repetitions per measurement; the median is reported (default 3)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-release}
CORPUS_DIR=${CORPUS_DIR:-$REPO/tests/data}
REPS=${REPS:-3}
OURS=$BUILD_DIR/cli/pictavel-convert
RENDER_ONLY=$BUILD_DIR/bench/pictavel-render-only

die() { echo "peers.sh: $*" >&2; exit 1; }

[[ -x $OURS && -x $RENDER_ONLY ]] || die "no $OURS or $RENDER_ONLY; build them with
  cmake -S $REPO -B $BUILD_DIR -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD_DIR -j2 --target pictavel-convert pictavel-render-only"
for tool in pdftoppm mutool; do
  command -v "$tool" >/dev/null || die "$tool is missing; run $REPO/scripts/install-deps"
done
[[ $REPS =~ ^[1-9][0-9]*$ ]] || die "REPS must be a positive whole number"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-peers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=bench/documents.sh
source "$REPO/bench/documents.sh"
select_documents "$OURS" "$WORK" "$@"

# The run functions convert every PDF into the folder they are given, in the
# given format (png or jpeg).
run_ours() {
  local out=$1 format=$2
  if [[ $format == png ]]; then
    "$OURS" --quiet -t png -r 150 -o "$out" "${PDFS[@]}"
  else
    "$OURS" --quiet -t jpeg -r 200 -q 0.8 -o "$out" "${PDFS[@]}"
  fi
}

# The floor: the same pages rendered at the same resolution and dropped.
run_render() {
  local format=$2
  if [[ $format == png ]]; then
    "$RENDER_ONLY" -r 150 "${PDFS[@]}"
  else
    "$RENDER_ONLY" -r 200 -t 4 "${PDFS[@]}"
  fi
}

run_pdftoppm() {
  local out=$1 format=$2 i=0 pdf
  for pdf in "${PDFS[@]}"; do
    i=$((i + 1))
    if [[ $format == png ]]; then
      pdftoppm -png -r 150 "$pdf" "$out/$i"
    else
      pdftoppm -jpeg -jpegopt quality=80 -r 200 "$pdf" "$out/$i"
    fi
  done
}

# mutool draw 1.21 writes no JPEG (its raster formats are png, pnm, pam, pbm,
# pkm, pwg, pcl and ps), so it only takes part in the PNG run.
run_mutool() {
  local out=$1 format=$2 i=0 pdf
  [[ $format == png ]] || return 0
  for pdf in "${PDFS[@]}"; do
    i=$((i + 1))
    mutool draw -q -r 150 -o "$out/$i-%d.png" "$pdf"
  done
}

# One run of a tool into a fresh folder; prints the wall time in seconds and
# leaves the number of files written in $WORK/count. Tool output goes to a log
# that is shown when the tool fails.
time_once() {
  local tool=$1 format=$2 out=$WORK/out start end
  rm -rf "$out" && mkdir -p "$out"
  start=$EPOCHREALTIME
  if ! "run_$tool" "$out" "$format" >"$WORK/log" 2>&1; then
    cat "$WORK/log" >&2
    die "$tool failed ($format)"
  fi
  end=$EPOCHREALTIME
  find "$out" -type f | wc -l >"$WORK/count"
  rm -rf "$out"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

# Median of REPS runs.
median_time() {
  local tool=$1 format=$2 r t times=()
  for ((r = 0; r < REPS; r++)); do
    t=$(time_once "$tool" "$format") || exit 1
    times+=("$t")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# Pages of the documents that open; a broken one shows up when a tool fails.
PAGES=$(for pdf in "${PDFS[@]}"; do mutool info "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }' || true; done |
  awk '{ n += $1 } END { print n + 0 }')
echo "pictavel-convert vs. peers: ${#PDFS[@]} documents, $PAGES pages, median of $REPS runs, $(nproc) processors"
echo "pictavel-convert: $OURS"
echo "pdftoppm: $(pdftoppm -v 2>&1 | head -n1)"
echo "mutool: $(mutool -v 2>&1 | head -n1)"
echo
row() { printf '%-20s %-18s %9s %7s %12s\n' "$@"; }
row "format" "tool" "wall s" "files" "ours / tool"

for format in png jpeg; do
  case $format in
    png) label="PNG 150 dpi" ;;
    jpeg) label="JPEG 200 dpi q80" ;;
  esac
  ours=$(median_time ours "$format")
  row "$label" "pictavel-convert" "$ours" "$(<"$WORK/count")" "-"
  t=$(median_time render "$format")
  row "$label" "render only (ours)" "$t" "-" "$(ratio "$ours" "$t")"
  for peer in pdftoppm mutool; do
    name=${peer/mutool/mutool draw}
    if [[ $peer == mutool && $format == jpeg ]]; then
      row "$label" "$name" "n/a" "n/a" "n/a"
      continue
    fi
    t=$(median_time "$peer" "$format")
    row "$label" "$name" "$t" "$(<"$WORK/count")" "$(ratio "$ours" "$t")"
  done
done

