#!/usr/bin/env bash
# Times pictavel-convert against pdftoppm (poppler), mutool draw (MuPDF) and
# Ghostscript on the same PDFs, at the same resolution and output format, and
# against our own renderer alone (the floor under any conversion).
#
#   bench/peers.sh [PDF...]
#
# Without arguments it takes every document of tests/data that opens,
# is not encrypted and has at least one page (MANIFEST.tsv). Environment:
#   BUILD_DIR   Release build folder holding cli/pictavel-convert
#               (default: build-release in the repository)
#   CORPUS_DIR  the test documents (default: tests/data in the repository)
#   REPS        rounds; each round runs every tool once, in turn, so that a
#               change in the machine's load falls on all of them alike; the
#               medians of the times and of the rounds' ratios are reported
#               (default 3)
#   FORMATS     the runs, of png jpeg tiff pnggray tiffgray (default: all)
#   ONE_CORE    1 (default): every tool runs on processor 0 alone, ours with
#               one worker, like for like with the single-threaded peers;
#               0: each as it runs by default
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
for tool in pdftoppm mutool gs; do
  command -v "$tool" >/dev/null || die "$tool is missing; run $REPO/scripts/install-deps"
done
[[ $REPS =~ ^[1-9][0-9]*$ ]] || die "REPS must be a positive whole number"
ONE_CORE=${ONE_CORE:-1}
[[ $ONE_CORE =~ ^[01]$ ]] || die "ONE_CORE must be 0 or 1"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing; run $REPO/scripts/install-deps"
FORMATS=${FORMATS:-png jpeg tiff pnggray tiffgray}
for format in $FORMATS; do
  [[ $format =~ ^(png|jpeg|tiff|pnggray|tiffgray)$ ]] || die "unknown format in FORMATS: $format"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pictavel-peers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=bench/documents.sh
source "$REPO/bench/documents.sh"
select_documents "$OURS" "$WORK" "$@"

# Runs a command, on processor 0 alone with ONE_CORE, adding its peak
# resident memory (KB) to $WORK/rss.
measure() {
  if ((ONE_CORE)); then
    /usr/bin/time -a -o "$WORK/rss" -f %M taskset -c 0 "$@"
  else
    /usr/bin/time -a -o "$WORK/rss" -f %M "$@"
  fi
}

# The run functions convert every PDF into the folder they are given, in one
# of the FORMATS; a peer that cannot write the format returns 3.
run_ours() {
  local out=$1 args
  case $2 in
    png) args=(-t png -r 150) ;;
    jpeg) args=(-t jpeg -r 200 -q 0.8) ;;
    tiff) args=(-t tiff -r 300) ;;
    pnggray) args=(-t png -r 150 --color gray) ;;
    tiffgray) args=(-t tiff -r 300 --color gray) ;;
  esac
  ((ONE_CORE)) && args+=(-j 1)
  measure "$OURS" --quiet "${args[@]}" -o "$out" "${PDFS[@]}"
}

# The floor: the same pages drawn as the format's writer takes them, at the
# same resolution, and dropped.
run_render() {
  local args
  case $2 in
    png) args=(-r 150 -t 7) ;;
    jpeg) args=(-r 200 -t 4) ;;
    tiff) args=(-r 300 -t 10) ;;
    pnggray) args=(-r 150 -t 7 -c gray) ;;
    tiffgray) args=(-r 300 -t 10 -c gray) ;;
  esac
  measure "$RENDER_ONLY" "${args[@]}" "${PDFS[@]}"
}

run_pdftoppm() {
  local out=$1 args i=0 pdf
  case $2 in
    png) args=(-png -r 150) ;;
    jpeg) args=(-jpeg -jpegopt quality=80 -r 200) ;;
    tiff) args=(-tiff -tiffcompression lzw -r 300) ;;
    pnggray) args=(-png -gray -r 150) ;;
    tiffgray) args=(-tiff -gray -tiffcompression lzw -r 300) ;;
  esac
  for pdf in "${PDFS[@]}"; do
    i=$((i + 1))
    measure pdftoppm "${args[@]}" "$pdf" "$out/$i"
  done
}

# mutool draw 1.21 writes neither JPEG nor TIFF (its raster formats are png,
# pnm, pam, pbm, pkm, pwg, pcl and ps), so it only takes part in the PNG runs.
run_mutool() {
  local out=$1 args i=0 pdf
  case $2 in
    png) args=(-r 150) ;;
    pnggray) args=(-r 150 -c gray) ;;
    *) return 3 ;;
  esac
  for pdf in "${PDFS[@]}"; do
    i=$((i + 1))
    measure mutool draw -q "${args[@]}" -o "$out/$i-%d.png" "$pdf"
  done
}

# Anti-aliased like the other tools (Ghostscript draws without by default).
run_gs() {
  local out=$1 args ext i=0 pdf
  case $2 in
    png) args=(-sDEVICE=png16m -r150) ext=png ;;
    jpeg) args=(-sDEVICE=jpeg -dJPEGQ=80 -r200) ext=jpg ;;
    tiff) args=(-sDEVICE=tiff24nc -sCompression=lzw -r300) ext=tif ;;
    pnggray) args=(-sDEVICE=pnggray -r150) ext=png ;;
    tiffgray) args=(-sDEVICE=tiffgray -sCompression=lzw -r300) ext=tif ;;
  esac
  for pdf in "${PDFS[@]}"; do
    i=$((i + 1))
    measure gs -q -dNOPAUSE -dBATCH -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 "${args[@]}" \
      -sOutputFile="$out/$i-%d.$ext" "$pdf"
  done
}

# One run of a tool into a fresh folder; prints the wall time in seconds and
# leaves the number of files written in $WORK/count and the largest peak
# memory of its processes, in MB, in $WORK/peak. Tool output goes to a log
# that is shown when the tool fails.
time_once() {
  local tool=$1 format=$2 out=$WORK/out start end
  rm -rf "$out" && mkdir -p "$out"
  : >"$WORK/rss"
  start=$EPOCHREALTIME
  local status=0
  "run_$tool" "$out" "$format" >"$WORK/log" 2>&1 || status=$?
  end=$EPOCHREALTIME
  if ((status == 3)); then
    rm -rf "$out"
    echo "n/a"
    return 0
  elif ((status != 0)); then
    cat "$WORK/log" >&2
    die "$tool failed ($format)"
  fi
  find "$out" -type f | wc -l >"$WORK/count"
  awk '$1 ~ /^[0-9]+$/ && $1 > m { m = $1 } END { printf "%.1f\n", m / 1024 }' "$WORK/rss" >"$WORK/peak"
  rm -rf "$out"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "n/a" }'; }

# Pages of the documents that open; a broken one shows up when a tool fails.
PAGES=$(for pdf in "${PDFS[@]}"; do mutool info "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }' || true; done |
  awk '{ n += $1 } END { print n + 0 }')
cores="$(nproc) processors"
((ONE_CORE)) && cores="each tool on processor 0 alone, ours with -j 1"
echo "pictavel-convert vs. peers: ${#PDFS[@]} documents, $PAGES pages, $REPS rounds in turn, $cores"
echo "pictavel-convert: $OURS"
echo "pdftoppm: $(pdftoppm -v 2>&1 | head -n1)"
echo "mutool: $(mutool -v 2>&1 | head -n1)"
echo "Ghostscript: $(gs --version)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
row() { printf '%-20s %-18s %9s %7s %8s %12s\n' "$@"; }
row "format" "tool" "wall s" "files" "peak MB" "ours / tool"

TOOLS=(ours render pdftoppm mutool gs)
for format in $FORMATS; do
  case $format in
    png) label="PNG 150 dpi" ;;
    jpeg) label="JPEG 200 dpi q80" ;;
    tiff) label="TIFF 300 dpi LZW" ;;
    pnggray) label="PNG gray 150 dpi" ;;
    tiffgray) label="TIFF gray 300 LZW" ;;
  esac
  declare -A wall=() peak=() files=()
  for ((r = 0; r < REPS; r++)); do
    for tool in "${TOOLS[@]}"; do
      wall[$tool,$r]=$(time_once "$tool" "$format") || exit 1
      peak[$tool,$r]=$(<"$WORK/peak")
      [[ ${wall[$tool,$r]} == n/a ]] && files[$tool]=n/a || files[$tool]=$(<"$WORK/count")
    done
  done
  for tool in "${TOOLS[@]}"; do
    case $tool in
      ours) name="pictavel-convert" ;;
      render) name="render only (ours)" files[$tool]="-" ;;
      mutool) name="mutool draw" ;;
      gs) name="Ghostscript" ;;
      *) name=$tool ;;
    esac
    if [[ ${wall[$tool,0]} == n/a ]]; then
      row "$label" "$name" "n/a" "n/a" "n/a" "n/a"
      continue
    fi
    t=$(for ((r = 0; r < REPS; r++)); do echo "${wall[$tool,$r]}"; done | median)
    m=$(for ((r = 0; r < REPS; r++)); do echo "${peak[$tool,$r]}"; done | median)
    q="-"
    if [[ $tool != ours ]]; then
      q=$(for ((r = 0; r < REPS; r++)); do ratio "${wall[ours,$r]}" "${wall[$tool,$r]}"; echo; done | median)
    fi
    row "$label" "$name" "$t" "${files[$tool]}" "$m" "$q"
  done
  unset wall peak files
done
echo
echo "ours / tool: the median of the rounds' ratios of wall times; peak MB: the largest"
echo "peak resident memory of one process (the peers run once per document, ours once)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
