#!/usr/bin/env bash
# browser_test.sh PROGRAM OUTDIR [IMAGES]: writes the HTML report (option HR) of every example
# of two forms, one of them also with JK, LM and EQ, and opens each in headless Chromium: it
# must be well-formed XML, fetch nothing, render with no console message, and every chart must be drawn with
# the curves and points it announces (tests/browser/check_report.html). A screenshot of each
# report is left in OUTDIR, outside the repository. With IMAGES, the charts that the guide
# shows are taken from the gr_search report into that folder as PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(readlink -f "$1")
out=$(readlink -m "$2")
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "browser test: no chromium found (apt-get install chromium)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/run"
cp examples/* "$out/run/"

# Each control file gets HR before its closing BY; gr_search adds JK, a search and equating.
with_options() { # file options...
  local file=$1
  shift
  awk -v extra="$*" '{l[NR]=$0} /^[ \t]*BY[ \t]*$/{by=NR}
    END{for(i=1;i<=NR;i++){if(i==by)print extra; print l[i]}}' "$file" >"$file.tmp"
  mv "$file.tmp" "$file"
}
cp "$out/run/gr_example.inp" "$out/run/gr_search.inp"
reports=()
for inp in "$out"/run/*.inp; do
  name=$(basename "$inp" .inp)
  # A run of several forms (FM blocks) takes no HR.
  if grep -q '^[[:space:]]*FM[[:space:]]' "$inp"; then continue; fi
  if [ "$name" = gr_search ]; then
    with_options "$inp" $'HR gr_search.html\nJK\nLM 1.0 0.0 / 20 0.5 0.001 NO\nEQ BO MM HA SL'
  else
    with_options "$inp" "HR $name.html"
  fi
  (cd "$out/run" && "$program" "$name.inp" </dev/null >"$name.console" 2>&1) || {
    echo "browser test: $name.inp failed:" >&2
    cat "$out/run/$name.console" >&2
    exit 1
  }
  reports+=("$out/run/$name.html")
done

query=""
for report in "${reports[@]}"; do query+="${query:+&}report=file://$report"; done
flags=(--headless --no-sandbox --disable-gpu --allow-file-access-from-files --no-first-run
  --disable-extensions --enable-logging=stderr --v=0)
timeout 120 "$browser" "${flags[@]}" --virtual-time-budget=60000 \
  --dump-dom "file://$PWD/tests/browser/check_report.html?$query" \
  >"$out/check.dom" 2>"$out/check.log" || true
verdict=$(sed -n '/<pre id="result">/,/<\/pre>/p' "$out/check.dom" | sed 's/<[^>]*>//g')
echo "$verdict"
status=0
if ! grep -q '^DONE$' <<<"$verdict"; then
  echo "browser test: the check page did not finish (see $out/check.log)" >&2
  status=1
fi
if grep -q '^FAIL' <<<"$verdict"; then status=1; fi
passed=$(grep -c '^PASS' <<<"$verdict" || true)
if [ "$passed" != "${#reports[@]}" ]; then
  echo "browser test: $passed of ${#reports[@]} reports passed" >&2
  status=1
fi
# Anything a page wrote to the console (an error included) shows as a CONSOLE line.
if grep -i 'CONSOLE' "$out/check.log"; then
  echo "browser test: a page wrote to the console" >&2
  status=1
fi

for report in "${reports[@]}"; do
  timeout 60 "$browser" "${flags[@]}" --hide-scrollbars --window-size=1280,4800 \
    --screenshot="$out/$(basename "$report" .html).png" "file://$report" >/dev/null 2>&1 || {
    echo "browser test: no screenshot of $report" >&2
    status=1
  }
done
# One chart, by its title, alone on a page with the report's style, as IMAGES/name.png.
chart_image() { # report title name
  local page="$out/$3.html"
  {
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"/>'
    grep -m1 '^<style>' "$1"
    echo '<style>body{margin:0;max-width:none}</style></head><body>'
    awk -v title="<title>$2" 'index($0, "<svg ") == 1 {n = 0; keep = 0}
      {buffer[++n] = $0}
      n == 2 && index($0, title) == 1 {keep = 1}
      index($0, "</svg>") == 1 && keep {for (i = 1; i <= n; i++) print buffer[i]; exit}' "$1"
    echo '</body></html>'
  } >"$page"
  local size
  size=$(grep -m1 -o 'width="[0-9]*" height="[0-9]*"' "$page" | tr -dc '0-9 ' | awk '{print $1 "," $2}')
  timeout 60 "$browser" "${flags[@]}" --hide-scrollbars --window-size="$size" \
    --screenshot="$images/$3.png" "file://$page" >/dev/null 2>&1
}
if [ $# -ge 3 ]; then
  images=$(readlink -m "$3")
  mkdir -p "$images"
  report="$out/run/gr_search.html"
  chart_image "$report" "Test characteristic curves" report_tcc
  chart_image "$report" "Slopes" report_slopes
  chart_image "$report" "Locations" report_locations
  chart_image "$report" "Item " report_item
  chart_image "$report" "Haebara criterion" report_landscape
  chart_image "$report" "Stocking-Lord replicates" report_jackknife
  chart_image "$report" "Old Form equivalent minus" report_equating
fi
[ "$status" = 0 ] && echo "browser test: ${#reports[@]} reports render; screenshots in $out"
exit "$status"
