#!/usr/bin/env bash
# Times pictavel-convert with one page worker against several, checks that
# the files are the same byte for byte, and shows the peak memory of each.
#
#   bench/jobs.sh [PDF...]
#
# Two runs: PNG 150 dpi over the test documents (as bench/peers.sh picks
# them), and PNG 150 dpi over 40 copies of a one-page document, where only
# documents that overlap can keep more than one worker busy. Environment:
#   BUILD_DIR   Release build folder holding cli/pictavel-convert
#               (default: build-release in the repository)
#   CORPUS_DIR  the test documents (default: tests/data in the repository)
#   REPS        repetitions per measurement; the median is reported (default 3)
#   JOBS        the worker count to compare with 1 (default 2)
#   TARGET      the largest ratio time(-j JOBS) / time(-j 1) that passes
#               (default 0.6)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-release}
CORPUS_DIR=${CORPUS_DIR:-$REPO/tests/data}
REPS=${REPS:-3}
JOBS=${JOBS:-2}
TARGET=${TARGET:-0.6}
OURS=$BUILD_DIR/cli/pictavel-convert
ONE_PAGE=${ONE_PAGE:-$CORPUS_DIR/alphatrans.pdf}

die() { echo "jobs.sh: $*" >&2; exit 1; }

[[ -x $OURS ]] || die "no $OURS; build it with
  cmake -S $REPO -B $BUILD_DIR -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD_DIR -j2 --target pictavel-convert"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (package time); run $REPO/scripts/install-deps"
[[ $REPS =~ ^[1-9][0-9]*$ && $JOBS =~ ^[1-9][0-9]*$ ]] || die "REPS and JOBS must be positive whole numbers"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-jobs.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=bench/documents.sh
source "$REPO/bench/documents.sh"
select_documents "$OURS" "$WORK" "$@"
CORPUS_PDFS=("${PDFS[@]}")

[[ -r $ONE_PAGE ]] || die "cannot read $ONE_PAGE"
mkdir -p "$WORK/single"
SINGLE_PDFS=()
for i in $(seq -w 1 40); do
  cp "$ONE_PAGE" "$WORK/single/page-$i.pdf"
  SINGLE_PDFS+=("$WORK/single/page-$i.pdf")
done

# One run into $WORK/out-$jobs; prints "seconds peak-kB".
time_once() {
  local jobs=$1 set=$2 out=$WORK/out-$1 start end
  local -n pdfs=$set
  rm -rf "$out"
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$WORK/rss" "$OURS" --quiet -t png -r 150 -j "$jobs" -o "$out" "${pdfs[@]}" \
    </dev/null >"$WORK/log" 2>&1; then
    cat "$WORK/log" >&2
    die "pictavel-convert -j $jobs failed"
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n1 "$WORK/rss")" 'BEGIN { printf "%.3f %d\n", e - s, m }'
}

# Median time and the largest peak of REPS runs; keeps the last output.
measure() {
  local jobs=$1 set=$2 r
  for ((r = 0; r < REPS; r++)); do time_once "$jobs" "$set"; done |
    sort -g | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%s %d\n", t[int((NR + 1) / 2)], m }'
}

# The largest page bitmap of a set at 150 dpi, 4 bytes a pixel, in MB, from
# the page sizes mutool reports.
largest_bitmap_mb() {
  local -n pdfs=$1
  local pdf
  for pdf in "${pdfs[@]}"; do mutool pages "$pdf" 2>/dev/null || true; done |
    awk -F'"' '/<MediaBox|<CropBox/ { for (i = 1; i < NF; i += 2) { k = $i; sub(/.* /, "", k); v[k] = $(i + 1) }
        w = v["r="] - v["l="]; h = v["t="] - v["b="]; if (w < 0) w = -w; if (h < 0) h = -h
        b = (w * 150 / 72) * (h * 150 / 72) * 4; if (b > m) m = b }
      END { printf "%.1f", m / 1048576 }'
}

echo "pictavel-convert -j 1 against -j $JOBS: PNG 150 dpi, median of $REPS runs, $(nproc) processors"
echo "pictavel-convert: $OURS"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-34s %8s %8s %8s %10s %10s %9s  %s\n' "documents" "-j 1 s" "-j $JOBS s" "ratio" "-j 1 MB" "-j $JOBS MB" \
  "page MB" "files"
status=0
for set in CORPUS_PDFS SINGLE_PDFS; do
  declare -n pdfs=$set
  case $set in
    CORPUS_PDFS) label="test documents (${#pdfs[@]})" ;;
    SINGLE_PDFS) label="one-page documents (${#pdfs[@]})" ;;
  esac
  read -r t1 m1 < <(measure 1 "$set")
  read -r tj mj < <(measure "$JOBS" "$set")
  if diff -r "$WORK/out-1" "$WORK/out-$JOBS" >/dev/null; then same="same bytes"; else same="DIFFERENT"; status=1; fi
  ratio=$(awk -v a="$tj" -v b="$t1" 'BEGIN { printf "%.2f", a / b }')
  if awk -v r="$ratio" -v t="$TARGET" 'BEGIN { exit !(r > t) }'; then same+=", ratio above $TARGET"; status=1; fi
  printf '%-34s %8s %8s %8s %10.1f %10.1f %9s  %s\n' "$label" "$t1" "$tj" "$ratio" "$(awk -v k="$m1" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$mj" 'BEGIN { print k / 1024 }')" "$(largest_bitmap_mb "$set")" "$same"
  unset -n pdfs
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "MB columns: peak resident memory of the process; page MB: the largest page bitmap"
exit $status
