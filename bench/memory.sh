#!/usr/bin/env bash
# Shows whether pictavel-convert's memory stays flat over many documents:
# the peak resident memory after the first documents and after many more.
#
#   bench/memory.sh [PDF...]
#
# Two runs over copies of small documents (by default three of one page
# each), each copy with a name of its own:
#   --files-from  a list of FIRST documents, then a list of FILES documents
#                 (the first FIRST of the longer list are the same); the
#                 peak of each whole run (/usr/bin/time)
#   --watch       ARRIVALS documents moved into the watched folder in
#                 batches of BATCH, --after delete; the process's peak
#                 (VmHWM) and current (VmRSS) resident memory read from /proc
#                 once FIRST and once ARRIVALS documents have been converted
# Environment:
#   BUILD_DIR   Release build folder holding cli/pictavel-convert
#               (default: build-release in the repository)
#   CORPUS_DIR  the test documents (default: tests/data in the repository)
#   FIRST       the early checkpoint (default 300)
#   FILES       documents of the long --files-from run (default 1200)
#   ARRIVALS    documents fed to --watch (default 3000)
#   BATCH       documents moved into the watched folder at once (default 100)
#   JOBS        -j for both runs (default: the program's own default)
#   RESOLUTION  -r for both runs (default 20)
#   LIMIT_KB    the largest growth from FIRST to the end that passes
#               (default 2048)
# Exit status 1 when a run fails or grows by more than LIMIT_KB.
set -euo pipefail
export LC_ALL=C

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-release}
CORPUS_DIR=${CORPUS_DIR:-$REPO/tests/data}
FIRST=${FIRST:-300}
FILES=${FILES:-1200}
ARRIVALS=${ARRIVALS:-3000}
BATCH=${BATCH:-100}
RESOLUTION=${RESOLUTION:-20}
LIMIT_KB=${LIMIT_KB:-2048}
OURS=$BUILD_DIR/cli/pictavel-convert
# How long one batch of the watch may take before the run counts as stuck.
BATCH_TIMEOUT_S=300

die() { echo "memory.sh: $*" >&2; exit 1; }

[[ -x $OURS ]] || die "no $OURS; build it with
  cmake -S $REPO -B $BUILD_DIR -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD_DIR -j2 --target pictavel-convert"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (package time); run $REPO/scripts/install-deps"
for n in "$FIRST" "$FILES" "$ARRIVALS" "$BATCH" "$RESOLUTION" "$LIMIT_KB"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "FIRST, FILES, ARRIVALS, BATCH, RESOLUTION and LIMIT_KB must be positive whole numbers"
done
((FIRST < FILES && FIRST < ARRIVALS)) || die "FIRST must be below FILES and ARRIVALS"
((FIRST % BATCH == 0)) || die "FIRST must be a multiple of BATCH, so that a checkpoint falls between batches"

# One-page documents with an image and fonts (each document loads its own)
# and one with transparency; taken in turn.
if (($# > 0)); then
  SOURCES=("$@")
else
  SOURCES=("$CORPUS_DIR/rotate-270.pdf" "$CORPUS_DIR/alphatrans.pdf" "$CORPUS_DIR/cmyk-jpeg.pdf")
fi
for pdf in "${SOURCES[@]}"; do [[ -r $pdf ]] || die "cannot read $pdf"; done

JOB_ARGS=()
[[ -n ${JOBS:-} ]] && JOB_ARGS=(-j "$JOBS")
COMMON=(--quiet -t jpeg -r "$RESOLUTION" "${JOB_ARGS[@]}")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-memory.XXXXXX")
WATCHER=
cleanup() {
  if [[ -n $WATCHER ]] && kill -0 "$WATCHER" 2>/dev/null; then
    kill -TERM "$WATCHER" 2>/dev/null || true
    wait "$WATCHER" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Document number $1 (from 1): a copy of one of the sources.
source_of() { echo "${SOURCES[$((($1 - 1) % ${#SOURCES[@]}))]}"; }
name_of() { printf 'doc-%05d.pdf' "$1"; }

status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

FAILED=0
# Prints one result line; counts a growth beyond the limit as a failure.
report() {
  local run=$1 early=$2 late=$3 count=$4 extra=${5:-}
  local growth=$((late - early))
  local verdict=ok
  ((growth > LIMIT_KB)) && { verdict="GROWS"; FAILED=1; }
  printf '%-11s peak after %5d: %7d kB   after %5d: %7d kB   growth %6d kB (%.2f kB/document)%s  %s\n' \
    "$run" "$FIRST" "$early" "$count" "$late" "$growth" "$(awk -v g="$growth" -v n=$((count - FIRST)) 'BEGIN { print g / n }')" \
    "$extra" "$verdict"
}

echo "pictavel-convert $("$OURS" --version | awk '{ print $2 }'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "documents: ${SOURCES[*]##*/} in turn; ${COMMON[*]}"

# --files-from: the documents stay where they are, so links will do.
mkdir -p "$WORK/listed"
: >"$WORK/list"
for ((i = 1; i <= FILES; i++)); do
  target=$WORK/listed/$(name_of "$i")
  ln "$(source_of "$i")" "$target" 2>/dev/null || cp "$(source_of "$i")" "$target"
  echo "$target" >>"$WORK/list"
done
files_from_peak() {
  local count=$1 out=$WORK/out-list-$1
  head -n "$count" "$WORK/list" >"$WORK/list-$count"
  if ! /usr/bin/time -f %M -o "$WORK/rss-$count" "$OURS" "${COMMON[@]}" -o "$out" --files-from "$WORK/list-$count" \
    </dev/null >"$WORK/log-list" 2>&1; then
    cat "$WORK/log-list" >&2
    die "--files-from over $count documents failed"
  fi
  rm -rf "$out"
  tail -n 1 "$WORK/rss-$count"
}
early=$(files_from_peak "$FIRST")
late=$(files_from_peak "$FILES")
report "--files-from" "$early" "$late" "$FILES"

# --watch: each batch is copied beside the watched folder and moved in at
# once, so the watch never sees a half-copied file.
mkdir -p "$WORK/watched" "$WORK/staging" "$WORK/out-watch"
"$OURS" "${COMMON[@]}" -o "$WORK/out-watch" --watch "$WORK/watched" --after delete --settle 200 \
  </dev/null >"$WORK/log-watch" 2>&1 &
WATCHER=$!

# Waits until the watch has taken every document out of the folder.
wait_for_empty_folder() {
  local deadline=$((SECONDS + BATCH_TIMEOUT_S))
  while compgen -G "$WORK/watched/*.pdf" >/dev/null; do
    kill -0 "$WATCHER" 2>/dev/null || { cat "$WORK/log-watch" >&2; die "--watch ended early"; }
    # Quiet: all it prints is failures.
    [[ ! -s $WORK/log-watch ]] || { cat "$WORK/log-watch" >&2; die "--watch failed a document"; }
    ((SECONDS < deadline)) || { cat "$WORK/log-watch" >&2; die "--watch left documents for ${BATCH_TIMEOUT_S} s"; }
    sleep 0.1
  done
}

fed=0
feed_until() {
  local until=$1 i
  while ((fed < until)); do
    for ((i = fed + 1; i <= fed + BATCH && i <= until; i++)); do
      cp "$(source_of "$i")" "$WORK/staging/$(name_of "$i")"
    done
    mv "$WORK/staging/"*.pdf "$WORK/watched/"
    fed=$((i - 1))
    wait_for_empty_folder
    # The images are not what is measured; fewer files keep the disk quiet.
    find "$WORK/out-watch" -type f -delete
  done
}

feed_until "$FIRST"
early=$(status_kb "$WATCHER" VmHWM)
early_rss=$(status_kb "$WATCHER" VmRSS)
feed_until "$ARRIVALS"
late=$(status_kb "$WATCHER" VmHWM)
late_rss=$(status_kb "$WATCHER" VmRSS)
kill -TERM "$WATCHER"
wait "$WATCHER" || true
WATCHER=
report "--watch" "$early" "$late" "$ARRIVALS" "   (resident now: $early_rss -> $late_rss kB)"

exit "$FAILED"
