#!/usr/bin/env bash
# Times pictavel-convert with one page worker against several, checks that
# the files are the same byte for byte, and shows the peak memory of each.
#
#   bench/jobs.sh [PDF...]
#
# Two runs: PNG 150 dpi over the test documents (as bench/peers.sh picks
# them), and PNG 150 dpi over 40 copies of a one-page document, where only
# documents that overlap can keep more than one worker busy. Each is set
# against JOBS processes with -j 1 at once over shares of the same pages,
# what the machine allows without any sharing inside a process. Environment:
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
command -v mutool >/dev/null || die "mutool (counting pages) is missing; run $REPO/scripts/install-deps"
[[ $REPS =~ ^[1-9][0-9]*$ && $JOBS =~ ^[1-9][0-9]*$ ]] || die "REPS and JOBS must be positive whole numbers"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-jobs.XXXXXX")
trap '[[ -n ${KEEP_WORK:-} ]] || rm -rf "$WORK"' EXIT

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

# Reads all of mutool's output: an awk that stopped early would end mutool by
# SIGPIPE, which pipefail takes for a failure.
page_count() { mutool info "$1" 2>/dev/null | awk '/^Pages:/ && n == "" { n = $2 } END { print n }'; }

# Cuts the pages of a set, in document order, into JOBS shares of
# consecutive pages and writes share k to $WORK/share-SET-k: a line per
# document or part of one, "PAGES<tab>PDF", PAGES "all" or a range.
plan_shares() {
  local set=$1 total=0 start=0 i k n p end pdf
  local -n pdfs=$set
  local counts=()
  for pdf in "${pdfs[@]}"; do
    n=$(page_count "$pdf")
    [[ $n =~ ^[0-9]+$ ]] || die "mutool cannot count the pages of $pdf"
    counts+=("$n")
    total=$((total + n))
  done
  for ((k = 0; k < JOBS; k++)); do : >"$WORK/share-$set-$k"; done
  for i in "${!pdfs[@]}"; do
    n=${counts[$i]}
    for ((p = 1; p <= n; p = end + 1)); do
      # Page g (from 0, over the set) falls in share g * JOBS / total, which
      # ends before page ceil((k + 1) * total / JOBS).
      k=$(((start + p - 1) * JOBS / total))
      end=$((((k + 1) * total + JOBS - 1) / JOBS - start))
      ((end > n)) && end=$n
      if ((p == 1 && end == n)); then
        printf 'all\t%s\n' "${pdfs[$i]}" >>"$WORK/share-$set-$k"
      else
        printf '%d-%d\t%s\n' "$p" "$end" "${pdfs[$i]}" >>"$WORK/share-$set-$k"
      fi
    done
    start=$((start + n))
  done
}

# Converts one share with -j 1: whole documents in one run, a part of one
# in a run of its own.
run_share() {
  local file=$1 out=$2 pages pdf whole=()
  while IFS=$'\t' read -r pages pdf; do
    if [[ $pages == all ]]; then
      whole+=("$pdf")
    else
      "$OURS" --quiet -t png -r 150 -j 1 --pages "$pages" -o "$out" "$pdf" </dev/null >/dev/null 2>&1
    fi
  done <"$file"
  if ((${#whole[@]} > 0)); then
    "$OURS" --quiet -t png -r 150 -j 1 -o "$out" "${whole[@]}" </dev/null >/dev/null 2>&1
  fi
}

# JOBS processes with -j 1 at once, each over its share of the same pages;
# prints the seconds until the last ends. Their time over that of one run is
# what the machine itself allows: the ratio -j JOBS would reach if the
# workers of one process hindered each other no more than processes do.
time_shares() {
  local set=$1 k start end
  start=$EPOCHREALTIME
  for ((k = 0; k < JOBS; k++)); do
    rm -rf "$WORK/share-out-$k"
    run_share "$WORK/share-$set-$k" "$WORK/share-out-$k" &
  done
  wait
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

# REPS rounds of one run with -j 1, one with -j JOBS and the JOBS shares at
# once, in turn, so that a change in the machine's other load falls on all
# alike. Prints the median times, the medians of the rounds' ratios to -j 1
# (-j JOBS, and the shares), and the largest peaks; keeps the last outputs.
measure_rounds() {
  local set=$1 r
  plan_shares "$set"
  for ((r = 0; r < REPS; r++)); do
    echo "$(time_once 1 "$set") $(time_once "$JOBS" "$set") $(time_shares "$set")"
  done | awk -v jobs="$JOBS" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { one[NR] = $1; many[NR] = $3; ratio[NR] = $3 / $1; shares[NR] = $5 / $1
      if ($2 > m1) m1 = $2; if ($4 > mj) mj = $4 }
    END { printf "%.3f %d %.3f %d %.2f %.2f\n", median(one, NR), m1, median(many, NR), mj, median(ratio, NR),
                 median(shares, NR) }'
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
printf '%-30s %8s %8s %6s %6s %8s %8s %8s  %s\n' "documents" "-j 1 s" "-j $JOBS s" "ratio" "shares" "-j 1 MB" \
  "-j $JOBS MB" "page MB" "files"
status=0
for set in CORPUS_PDFS SINGLE_PDFS; do
  declare -n pdfs=$set
  case $set in
    CORPUS_PDFS) label="test documents (${#pdfs[@]})" ;;
    SINGLE_PDFS) label="one-page documents (${#pdfs[@]})" ;;
  esac
  read -r t1 m1 tj mj ratio shares < <(measure_rounds "$set")
  if diff -r "$WORK/out-1" "$WORK/out-$JOBS" >/dev/null; then same="same bytes"; else same="DIFFERENT"; status=1; fi
  if awk -v r="$ratio" -v t="$TARGET" 'BEGIN { exit !(r > t) }'; then same+=", ratio above $TARGET"; status=1; fi
  printf '%-30s %8s %8s %6s %6s %8.1f %8.1f %8s  %s\n' "$label" "$t1" "$tj" "$ratio" "$shares" \
    "$(awk -v k="$m1" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$mj" 'BEGIN { print k / 1024 }')" "$(largest_bitmap_mb "$WORK/out-1")" "$same"
  unset -n pdfs
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio: the median of the rounds' ratios -j $JOBS / -j 1; shares: the same for $JOBS processes with"
echo "-j 1 at once, each over its share of the pages (the machine's own limit); MB columns: peak"
echo "resident memory of the process;"
echo "page MB: the largest page bitmap"
exit $status
