#!/usr/bin/env bash
# Smoke run of pictavel-convert under a real, one-node Slurm cluster.
#
#   scripts/slurm-smoke.sh [BUILD_DIR]
#
# Needs root (the daemons run as root) and Debian's slurmctld, slurmd,
# slurm-client and munge (scripts/install-deps). Nothing of the system is
# used or changed: munged runs with its own key and socket, and slurmctld and
# slurmd with a slurm.conf (found through SLURM_CONF), state, spool and logs
# of their own, all in a temporary folder, on 127.0.0.1 and free ports,
# without cgroups (proctrack/linuxproc, task/none). Every process it starts
# is stopped by its PID when the script ends, also on failure.
#
# What it checks:
# - Three arrays, --array=1-3, 4-6 and 0-8:4, each a separate sbatch job of
#   `--shard auto --resume --report` over the same list into its own folder:
#   each array is three shares of the whole list, so each folder must equal
#   a single run of the list (diff -r). One task of the first array is
#   killed with `scancel --batch --signal=KILL` while it converts, then
#   requeued with `scontrol requeue`.
# - Every document appears in exactly one task's report of each array, and
#   none is skipped: that task's report has exactly one "converted" line for
#   it and no "failed" line, and its only "skipped" lines are "already
#   converted" after that "converted" line (the requeued task runs again
#   from the top, passing over what its killed run finished).
# - An array whose tasks each get their own file (no --shard) converts every
#   file.
# - An array of listed indexes (--array=1,3,5) with --shard auto is refused
#   in every task, with exit status 2.
# Exit status 0 when every check holds, 77 when not run as root.
set -euo pipefail
export LC_ALL=C

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$REPO/build}
CONVERT=$(cd "$BUILD_DIR" && pwd)/cli/pictavel-convert
DATA=$REPO/tests/data
# Seconds a daemon may take to start, and the jobs to run (generous: the
# machine may be busy).
START_LIMIT=60
RUN_LIMIT=${SLURM_SMOKE_LIMIT:-300}

say() { echo "slurm-smoke: $*"; }
die() { echo "slurm-smoke: $*" >&2; exit 1; }

if [[ $(id -u) -ne 0 ]]; then
  say "skipped: the Slurm daemons of this test run as root; run it as root (CI does)"
  exit 77
fi
[[ -x $CONVERT ]] || die "no $CONVERT; build the target pictavel-convert first"
for program in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol; do
  command -v "$program" >/dev/null || die "$program is missing; run $REPO/scripts/install-deps"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-slurm.XXXXXX")
chmod 755 "$WORK"
DAEMONS=()  # PIDs, in the order started
JOBS=()     # our job ids

stop_all() {
  local status=$?
  set +e
  if ((${#JOBS[@]} > 0)) && [[ -n ${SLURM_CONF:-} ]]; then
    scancel "${JOBS[@]}" 2>/dev/null
    for ((i = 0; i < 100; i++)); do
      [[ -z $(squeue -h -j "$(IFS=,; echo "${JOBS[*]}")" 2>/dev/null) ]] && break
      sleep 0.2
    done
  fi
  for ((i = ${#DAEMONS[@]} - 1; i >= 0; i--)); do
    local pid=${DAEMONS[i]}
    kill "$pid" 2>/dev/null
    for ((t = 0; t < 100; t++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # A job step whose daemons are gone stays behind; it still holds files of
  # this cluster (slurmd's log, a job's log), which tells its PID.
  local leftovers=()
  mapfile -t leftovers < <(find /proc/[0-9]*/fd -maxdepth 1 -lname "$WORK/*" 2>/dev/null |
    cut -d/ -f3 | sort -u | grep -vx -e "$$" -e "$BASHPID")
  if ((${#leftovers[@]} > 0)); then
    echo "slurm-smoke: stopping what the cluster left running: ${leftovers[*]}" >&2
    kill -KILL "${leftovers[@]}" 2>/dev/null
  fi
  if ((status != 0)); then
    for log in "$WORK"/*.log "$WORK"/logs/*.log; do
      [[ -f $log ]] || continue
      echo "--- $log" >&2
      tail -n 15 "$log" >&2
    done
  fi
  if [[ -n ${SLURM_SMOKE_KEEP:-} ]]; then say "kept $WORK"; else rm -rf "$WORK"; fi
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Waits until "$@" succeeds, polling; fails the script after SECONDS_ seconds.
wait_for() {  # SECONDS_ WHAT COMMAND...
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || die "gave up waiting for $what after $limit s"
    sleep 0.1
  done
}

# A TCP port nobody listens on (from /proc/net/tcp*, in hex).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    if ! grep -qi ":$(printf '%04X' "$port") [0-9A-F:]* 0A" /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

# --- munge ----------------------------------------------------------------
mungekey --create --keyfile="$WORK/munge.key" >/dev/null
munged --foreground --force --socket="$WORK/munge.sock" --key-file="$WORK/munge.key" \
  --log-file="$WORK/munged.log" --pid-file="$WORK/munged.pid" --seed-file="$WORK/munged.seed" \
  >>"$WORK/munged.log" 2>&1 &
DAEMONS+=($!)
wait_for $START_LIMIT "munged" test -S "$WORK/munge.sock"

# --- slurmctld and slurmd ------------------------------------------------
HOST=$(hostname -s)
mkdir -p "$WORK/state" "$WORK/spool" "$WORK/logs" "$WORK/pids" "$WORK/reports"
: >"$WORK/plugstack.conf"
cat >"$WORK/slurm.conf" <<EOF
ClusterName=pictavelsmoke
SlurmctldHost=$HOST(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$WORK/munge.sock
CredType=cred/munge
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/slurmctld.log
SlurmdLogFile=$WORK/slurmd.log
PlugStackConfig=$WORK/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=smoke NodeHostname=$HOST NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=smoke Nodes=smoke Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$WORK/slurm.conf
slurmctld -D -i >>"$WORK/slurmctld.log" 2>&1 &
DAEMONS+=($!)
controller_up() { scontrol ping 2>/dev/null | grep -q "is UP"; }
wait_for $START_LIMIT "slurmctld" controller_up
slurmd -D -N smoke >>"$WORK/slurmd.log" 2>&1 &
DAEMONS+=($!)
node_idle() { [[ $(sinfo -h -n smoke -o %t 2>/dev/null) == idle ]]; }
wait_for $START_LIMIT "the node to come up" node_idle
say "Slurm $(scontrol --version | awk '{ print $2 }'), one node of 4 job slots on 127.0.0.1"

# --- documents -------------------------------------------------------------
mkdir -p "$WORK/archive"
sources=(alphatrans.pdf rotate-0-90.pdf mixed-sizes.pdf boxes-some-no-cropbox.pdf rotate-180.pdf)
for i in $(seq -w 1 20); do
  cp "$DATA/${sources[$((10#$i % 5))]}" "$WORK/archive/doc-$i.pdf"
done
find "$WORK/archive" -name 'doc-*.pdf' | sort >"$WORK/archive.list"
# Last in the list, so that its task has finished others when it is killed.
cp "$DATA/long-234-pages.pdf" "$WORK/archive/long.pdf"
echo "$WORK/archive/long.pdf" >>"$WORK/archive.list"
DOCUMENTS=$(wc -l <"$WORK/archive.list")

OPTIONS=(-t png -r 12 --quiet)
"$CONVERT" "${OPTIONS[@]}" --resume --files-from "$WORK/archive.list" -o "$WORK/single"
own=("$WORK"/archive/doc-0[1-5].pdf)
"$CONVERT" "${OPTIONS[@]}" -o "$WORK/single-own" "${own[@]}"
printf '%s\n' "${own[@]}" >"$WORK/own.list"

# The job: the run's name, then the converter's arguments. Its PID is noted
# per task, to find the task that holds a document's lock.
cat >"$WORK/convert-job.sh" <<EOF
#!/bin/bash
name=\$1
shift
echo \$\$ >"$WORK/pids/\$SLURM_ARRAY_JOB_ID-\$SLURM_ARRAY_TASK_ID"
exec "$CONVERT" ${OPTIONS[*]} --report "$WORK/reports/\$name-\$SLURM_ARRAY_TASK_ID.jsonl" "\$@"
EOF
# Each task converts the file of its index, without --shard.
cat >"$WORK/own-file-job.sh" <<EOF
#!/bin/bash
mapfile -t files <"$WORK/own.list"
exec "$CONVERT" ${OPTIONS[*]} --report "$WORK/reports/own-\$SLURM_ARRAY_TASK_ID.jsonl" \
  -o "$WORK/out-own" "\${files[\$SLURM_ARRAY_TASK_ID]}"
EOF
chmod +x "$WORK/convert-job.sh" "$WORK/own-file-job.sh"

submit() {  # NAME ARRAY SCRIPT [ARGUMENTS...]
  local name=$1 array=$2 script=$3
  shift 3
  JOB_OF[$name]=$(sbatch --parsable --job-name="$name" --array="$array" --cpus-per-task=1 --chdir="$WORK" \
    --output="$WORK/logs/$name-%a.log" "$script" "$@")
  JOBS+=("${JOB_OF[$name]}")
}

start=$SECONDS
declare -A ARRAY_OF=([a]=1-3 [b]=4-6 [c]=0-8:4)
declare -A JOB_OF
for name in a b c; do
  submit "$name" "${ARRAY_OF[$name]}" "$WORK/convert-job.sh" "$name" \
    --shard auto --resume --files-from "$WORK/archive.list" -o "$WORK/out-$name"
done
submit own 0-4 "$WORK/own-file-job.sh"
submit list 1,3,5 "$WORK/convert-job.sh" list \
  --shard auto --resume --files-from "$WORK/archive.list" -o "$WORK/out-list"

# Kill the task of array a that converts long.pdf once part of it is drawn:
# the lock of the document in the ledger names the PID that holds it.
ledger=$WORK/out-a/.pictavel-resume
victim=""
long_half_drawn() {
  local work pid
  for work in "$ledger"/*.work; do
    [[ -d $work ]] || continue
    (($(find "$work" -name 'long-*' 2>/dev/null | wc -l) >= 20)) || continue
    pid=$(head -n 1 "${work%.work}.lock" 2>/dev/null) || continue
    victim=$(grep -lx "$pid" "$WORK"/pids/"${JOB_OF[a]}"-* 2>/dev/null | head -n 1) || continue
    [[ -n $victim ]] && return 0
  done
  return 1
}
wait_for "$RUN_LIMIT" "long.pdf to be half drawn" long_half_drawn
victim=${victim##*-}
scancel --batch --signal=KILL "${JOB_OF[a]}_$victim"
task_gone() { [[ -z $(squeue -h -j "${JOB_OF[a]}_$victim" 2>/dev/null) ]]; }
wait_for "$RUN_LIMIT" "the killed task to end" task_gone
killed_state=$(scontrol show job "${JOB_OF[a]}_$victim" | grep -o 'JobState=[A-Z_]*')
scontrol requeue "${JOB_OF[a]}_$victim"
# A requeued job waits two minutes before it may start again.
scontrol update JobId="${JOB_OF[a]}_$victim" StartTime=now
say "killed task ${JOB_OF[a]}_$victim while it converted long.pdf ($killed_state), requeued it"

all_done() { [[ -z $(squeue -h -j "$(IFS=,; echo "${JOBS[*]}")" 2>/dev/null) ]]; }
wait_for "$RUN_LIMIT" "every job to end" all_done
say "$((SECONDS - start)) s from the first sbatch to the last task's end"

# --- checks ----------------------------------------------------------------
status=0
check() {
  if eval "$2"; then say "ok: $1"; else say "FAILED: $1"; status=1; fi
}
task_field() {  # JOB TASK FIELD
  scontrol show job "$1_$2" 2>/dev/null | grep -o "$3=[^ ]*" | head -n 1 | cut -d= -f2
}
tasks_of() {  # ARRAY: its indexes
  case $1 in
    *:*) local range=${1%:*} step=${1#*:}; seq "${range%-*}" "$step" "${range#*-}" ;;
    *-*) seq "${1%-*}" "${1#*-}" ;;
    *) tr , '\n' <<<"$1" ;;
  esac
}

# Writes the problems of one array's reports, one a line, to standard output.
report_problems() {  # NAME
  local name=$1
  awk -v list="$WORK/archive.list" '
    BEGIN { while ((getline path < list) > 0) listed[path] = 1 }
    {
      task = FILENAME; sub(/.*-/, "", task); sub(/\.jsonl$/, "", task)
      if (!match($0, /"path":"[^"]*"/)) { print "unreadable line in task " task; next }
      path = substr($0, RSTART + 8, RLENGTH - 9)
      match($0, /"status":"[^"]*"/); st = substr($0, RSTART + 10, RLENGTH - 11)
      if (!(path in listed)) print "task " task " reports an unlisted " path
      if (!((path, task) in seen)) { seen[path, task] = 1; tasks[path]++ }
      if (st == "converted") { converted[path, task]++ }
      else if (st == "skipped" && index($0, "\"reason\":\"already converted\"") && converted[path, task]) {}
      else print "task " task ": " st " " path " (" $0 ")"
    }
    END {
      for (path in listed) {
        if (tasks[path] != 1) print path " is in " tasks[path] + 0 " task reports"
        for (key in converted) {
          split(key, part, SUBSEP)
          if (part[1] == path && converted[key] != 1) print path " converted " converted[key] " times"
        }
        found = 0
        for (key in converted) { split(key, part, SUBSEP); if (part[1] == path) found = 1 }
        if (!found) print path " never converted"
      }
    }' "$WORK"/reports/"$name"-*.jsonl
}

for name in a b c; do
  problems=$(report_problems "$name")
  check "array ${ARRAY_OF[$name]}: every one of the $DOCUMENTS documents in exactly one task's report, converted, none skipped" \
    '[[ -z $problems ]] || { echo "$problems" | head -n 20; false; }'
  check "array ${ARRAY_OF[$name]}: its folder equals a single run (diff -r)" \
    'diff -r "$WORK/single" "$WORK/out-$name"'
  states=""
  for task in $(tasks_of "${ARRAY_OF[$name]}"); do
    states+="$(task_field "${JOB_OF[$name]}" "$task" JobState) "
    grep -q "share [1-3] of 3 (Slurm array task $task of" "$WORK/logs/$name-$task.log" || states+="(no share line) "
  done
  check "array ${ARRAY_OF[$name]}: every task completed and named its share ($states)" \
    '[[ $states == "COMPLETED COMPLETED COMPLETED " ]]'
done
victim_report=$WORK/reports/a-$victim.jsonl
say "the killed task's report: $(grep -c '"status":"converted"' "$victim_report") converted," \
  "$(grep -c '"reason":"already converted"' "$victim_report") skipped on the rerun as converted before the kill"
check "the task was killed while it converted ($killed_state) and ran again after its requeue" \
  '[[ $killed_state == JobState=FAILED && $(task_field "${JOB_OF[a]}" "$victim" Restarts) == 1 ]]'
check "no work folder, journal or lock left in any shared folder" \
  '[[ -z $(find "$WORK"/out-[abc]/.pictavel-resume ! -name "*.done" ! -name .pictavel-resume -print) ]]'

own_converted=$(cat "$WORK"/reports/own-*.jsonl | grep -c '"status":"converted"' || true)
check "array 0-4 without --shard, a file per task: all 5 files converted ($own_converted)" \
  '[[ $own_converted == 5 ]] && diff -r "$WORK/single-own" "$WORK/out-own"'

list_states=""
for task in 1 3 5; do
  list_states+="$(task_field "${JOB_OF[list]}" "$task" ExitCode) "
  grep -q "not evenly spaced.*--shard K/3" "$WORK/logs/list-$task.log" || list_states+="(no reason) "
done
check "array 1,3,5 with --shard auto: refused in every task with the reason ($list_states)" \
  '[[ $list_states == "2:0 2:0 2:0 " && ! -e $WORK/out-list ]]'
exit $status
