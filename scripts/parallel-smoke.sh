#!/usr/bin/env bash
# Smoke run of the README's GNU parallel command over two "hosts".
#
#   scripts/parallel-smoke.sh [BUILD_DIR]
#
# The README runs one shard per host with --sshlogin. Here the two hosts,
# hostA and hostB, are stand-ins: GNU parallel's --ssh is given a small local
# program that runs the job on this machine instead of logging in, so the
# run needs no ssh server or keys, while parallel still hands out jobs per
# host exactly as it would over ssh. The converter runs unchanged.
#
# It converts 24 copies of test documents into one shared folder as two
# shards, checks that the result equals a single run byte for byte, that no
# document was converted twice, and that a second parallel run with --resume
# skips everything; then it prints what each host did. Exit status 0 when
# every check holds.
set -euo pipefail
export LC_ALL=C

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$REPO/build}
CONVERT=$BUILD_DIR/cli/pictavel-convert
DATA=$REPO/tests/data

die() { echo "parallel-smoke: $*" >&2; exit 1; }
[[ -x $CONVERT ]] || die "no $CONVERT; build the target pictavel-convert first"
command -v parallel >/dev/null || die "GNU parallel is missing; run $REPO/scripts/install-deps"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-parallel.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The stand-in for ssh: parallel calls it as `ssh HOST -- COMMAND...`.
cat >"$WORK/local-ssh" <<'SSH'
#!/bin/sh
host=$1
shift
[ "$1" = "--" ] && shift
export SMOKE_HOST="$host"
exec sh -c "$*"
SSH
chmod +x "$WORK/local-ssh"

mkdir -p "$WORK/archive" "$WORK/reports"
sources=(alphatrans.pdf rotate-0-90.pdf mixed-sizes.pdf boxes-some-no-cropbox.pdf)
for i in $(seq -w 1 24); do
  cp "$DATA/${sources[$((10#$i % 4))]}" "$WORK/archive/doc-$i.pdf"
done
find "$WORK/archive" -name '*.pdf' | sort >"$WORK/archive.list"

OPTIONS=(-t png -r 50 --quiet)
"$CONVERT" "${OPTIONS[@]}" --resume --files-from "$WORK/archive.list" -o "$WORK/single"

run_parallel() {
  local round=$1
  parallel --ssh "$WORK/local-ssh" --sshlogin 1/hostA,1/hostB --halt never --tag \
    "echo \"\$SMOKE_HOST\" >$WORK/reports/host-$round-{}; \
     $CONVERT ${OPTIONS[*]} --resume --files-from $WORK/archive.list \
       --shard {}/2 --report $WORK/reports/round$round-shard-{}.jsonl -o $WORK/images" ::: 1 2
}

start=$EPOCHREALTIME
run_parallel 1
end=$EPOCHREALTIME
run_parallel 2

status=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; status=1; fi
}
converted=$(cat "$WORK"/reports/round1-shard-*.jsonl | grep -c '"status":"converted"' || true)
distinct=$(cat "$WORK"/reports/round1-shard-*.jsonl | grep -o '"path":"[^"]*"' | sort -u | wc -l)
skipped=$(cat "$WORK"/reports/round2-shard-*.jsonl | grep -c '"reason":"already converted"' || true)

echo "GNU parallel $(parallel --version | head -n1 | awk '{ print $3 }'), two local hosts, 24 documents, 2 shards"
for shard in 1 2; do
  report=$WORK/reports/round1-shard-$shard.jsonl
  printf 'shard %s/2 on %s: %2d documents, %3d pages, %s s of conversion\n' "$shard" \
    "$(cat "$WORK/reports/host-1-$shard")" "$(wc -l <"$report")" \
    "$(grep -o '"pages_written":[0-9]*' "$report" | awk -F: '{ n += $2 } END { print n + 0 }')" \
    "$(grep -o '"seconds":[0-9.]*' "$report" | awk -F: '{ s += $2 } END { printf "%.2f", s }')"
done
awk -v s="$start" -v e="$end" 'BEGIN { printf "wall time of the parallel run: %.2f s\n", e - s }'
check "every document converted once ($converted conversions of $distinct documents)" \
  '[[ $converted == 24 && $distinct == 24 ]]'
check "the shared folder equals a single run, byte for byte" 'diff -r "$WORK/single" "$WORK/images" >/dev/null'
check "a second run with --resume skips all 24" '[[ $skipped == 24 ]]'
check "no temporary file or lock left" \
  '[[ -z $(find "$WORK/images" \( -name ".*" -a ! -name ".pictavel-resume" -o ! -name "*.done" -path "*/.pictavel-resume/*" \) -print) ]]'
exit $status
