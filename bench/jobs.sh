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
#   REPS        rounds of -j 1 and -j JOBS in turn; medians are reported (default 5)
#   JOBS        the worker count to compare with 1 (default 2)
#   TARGET      the largest ratio time(-j JOBS) / time(-j 1) that passes
#               (default 0.6)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-release}
CORPUS_DIR=${CORPUS_DIR:-$REPO/tests/data}
REPS=${REPS:-5}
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

# JOBS independent runs with -j 1 at once, each into a folder of its own;
# prints the seconds until the last ends. Their time over JOBS times that of
# one run is what the machine itself allows: the ratio -j JOBS would reach if
# the workers of one process hindered each other no more than processes do.
time_apart() {
  local set=$1 k start end
  local -n pdfs=$set
  start=$EPOCHREALTIME
  for ((k = 0; k < JOBS; k++)); do
    rm -rf "$WORK/apart-$k"
    "$OURS" --quiet -t png -r 150 -j 1 -o "$WORK/apart-$k" "${pdfs[@]}" </dev/null >/dev/null 2>&1 &
  done
  wait
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

# REPS rounds of one run with -j 1, one with -j JOBS and JOBS runs apart, in
# turn, so that a change in the machine's other load falls on all alike.
# Prints the median times, the medians of the rounds' ratios (-j JOBS, and
# the runs apart), and the largest peaks; keeps the last outputs.
measure_rounds() {
  local set=$1 r
  for ((r = 0; r < REPS; r++)); do
    echo "$(time_once 1 "$set") $(time_once "$JOBS" "$set") $(time_apart "$set")"
  done | awk -v jobs="$JOBS" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { one[NR] = $1; many[NR] = $3; ratio[NR] = $3 / $1; apart[NR] = $5 / (jobs * $1)
      if ($2 > m1) m1 = $2; if ($4 > mj) mj = $4 }
    END { printf "%.3f %d %.3f %d %.2f %.2f\n", median(one, NR), m1, median(many, NR), mj, median(ratio, NR),
                 median(apart, NR) }'
}

# The largest page bitmap of a run, in MB, from the sizes in the PNG headers
# of its output: 3 bytes a pixel, as PNG pages are drawn.
largest_bitmap_mb() {
  local out=$1
  find "$out" -type f -name '*.png' -print0 |
    xargs -0 -r -n 64 sh -c 'for f; do od -An -tu1 -j16 -N8 "$f"; done' sh |
    awk '{ w = (($1 * 256 + $2) * 256 + $3) * 256 + $4; h = (($5 * 256 + $6) * 256 + $7) * 256 + $8
           if (w * h > m) m = w * h }
         END { printf "%.1f", m * 3 / 1048576 }'
}

echo "pictavel-convert -j 1 against -j $JOBS: PNG 150 dpi, $REPS rounds in turn, $(nproc) processors"
echo "pictavel-convert: $OURS"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-30s %8s %8s %6s %6s %8s %8s %8s  %s\n' "documents" "-j 1 s" "-j $JOBS s" "ratio" "apart" "-j 1 MB" \
  "-j $JOBS MB" "page MB" "files"
status=0
for set in CORPUS_PDFS SINGLE_PDFS; do
  declare -n pdfs=$set
  case $set in
    CORPUS_PDFS) label="test documents (${#pdfs[@]})" ;;
    SINGLE_PDFS) label="one-page documents (${#pdfs[@]})" ;;
  esac
  read -r t1 m1 tj mj ratio apart < <(measure_rounds "$set")
  if diff -r "$WORK/out-1" "$WORK/out-$JOBS" >/dev/null; then same="same bytes"; else same="DIFFERENT"; status=1; fi
  if awk -v r="$ratio" -v t="$TARGET" 'BEGIN { exit !(r > t) }'; then same+=", ratio above $TARGET"; status=1; fi
  printf '%-30s %8s %8s %6s %6s %8.1f %8.1f %8s  %s\n' "$label" "$t1" "$tj" "$ratio" "$apart" \
    "$(awk -v k="$m1" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$mj" 'BEGIN { print k / 1024 }')" "$(largest_bitmap_mb "$WORK/out-1")" "$same"
  unset -n pdfs
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: the median of the rounds' ratios -j $JOBS / -j 1; apart: the same for $JOBS runs with -j 1"
echo "at once (the machine's own limit); MB columns: peak resident memory of the process;"
echo "page MB: the largest page bitmap"
exit $status
