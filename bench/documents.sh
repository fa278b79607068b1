# Sourced by the benchmarks: fills PDFS with the documents to convert.
#
#   select_documents OURS WORK [PDF...]
#
# With PDFs named, those; else every document of $CORPUS_DIR that
# MANIFEST.tsv lists as openable, not encrypted and with at least one page.
# A document that pictavel-convert cannot convert (MuPDF 1.21 takes
# damaged-xref-repairable.pdf for encrypted once it has repaired it) is left
# out, so that every run converts the same pages.
select_documents() {
  local ours=$1 work=$2 pdf
  shift 2
  if (($# > 0)); then
    PDFS=("$@")
  else
    [[ -r $CORPUS_DIR/MANIFEST.tsv ]] || die "no $CORPUS_DIR/MANIFEST.tsv; set CORPUS_DIR or name the PDFs"
    # Columns by header name: the manifest may grow columns. Documents without
    # pages are left out: there is nothing to render and poppler refuses them.
    mapfile -t PDFS < <(awk -F'\t' -v dir="$CORPUS_DIR" '
      NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
      $col["expected-openable"] == "yes" && $col["encrypted"] == "none" && $col["pages"] + 0 > 0 {
        print dir "/" $col["file"] }' "$CORPUS_DIR/MANIFEST.tsv")
  fi
  ((${#PDFS[@]} > 0)) || die "no PDFs to convert"
  for pdf in "${PDFS[@]}"; do [[ -r $pdf ]] || die "cannot read $pdf"; done

  local kept=()
  for pdf in "${PDFS[@]}"; do
    if "$ours" --quiet -t png -r 10 -o "$work/probe" "$pdf" </dev/null >/dev/null 2>&1; then
      kept+=("$pdf")
    else
      echo "left out, pictavel-convert cannot convert it: $pdf"
    fi
    rm -rf "$work/probe"
  done
  PDFS=("${kept[@]}")
  ((${#PDFS[@]} > 0)) || die "no PDF left to convert"
}
