#!/bin/sh
# The fleet summary over the reports of the fleet e2e test's runs, plus a
# damaged one, one of an older report version and a store that sent none:
# every report is a line, and nothing that cannot be read is skipped.
#   fleet_summary.sh <fleet-summary> <folder of the e2e reports>
set -eu
summary=$1 reports=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$(ls "$reports"/*.json 2>/dev/null)" ]; then
  echo "no reports in $reports: the fleet e2e test has not run" >&2
  exit 1
fi
cp "$reports"/*.json "$work/"
printf '{"tool": "Rondex install", "reportVersion": 2, "comp' >"$work/cut-short.json"
printf '{"tool": "Rondex install", "version": "1.0.0.0", "steps": []}\n' >"$work/older.json"
mkdir "$work/no-report-store"
status=0
python3 "$summary" "$work" --csv "$work/summary.csv" >"$work/out.txt" || status=$?
cat "$work/out.txt"
fail() { echo "fleet summary: $*" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "exit code $status, not 1 (some runs failed, some reports are unusable)"
count=$(ls "$reports"/*.json | wc -l)
for f in "$reports"/*.json; do
  store=$(basename "$f" .json)
  grep -q "^$store " "$work/out.txt" || fail "no line for $store"
done
grep -q "^cut-short .*damaged" "$work/out.txt" || fail "the damaged report is not listed as damaged"
grep -q "^older .*report version 1" "$work/out.txt" || fail "the older report is not listed as of another version"
grep -q "^no-report-store .*missing" "$work/out.txt" || fail "the store without a report is not listed as missing"
grep -q "(check)" "$work/out.txt" || fail "no check run is marked as one"
rows=$(($(wc -l <"$work/summary.csv") - 1))
[ "$rows" -eq $((count + 3)) ] || fail "the CSV has $rows rows, not $((count + 3))"
echo "fleet summary: $count reports and 3 unusable ones, each on its line"
