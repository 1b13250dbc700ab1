#!/usr/bin/env bash
# Stands in for the guest when ctest runs one case of the real-kernel stage:
# the case ran in the guest already (stage.sh, the fixture every case needs),
# and this gives its result as its own: its failures on standard output and
# its status (0 passed, 1 failed or not run, 77 skipped). The listing of the
# cases runs the suite itself.
#   case-result.sh RESULTS_DIR SUITE [--gtest_list_tests | --gtest_filter=NAME ...]
set -euo pipefail
results="$1"
suite="$2"
shift 2
name=""
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests) exec "$suite" "$@" ;;
    --gtest_filter=*) name="${arg#--gtest_filter=}" ;;
  esac
done
[ -n "$name" ] || { echo "case-result: no --gtest_filter" >&2; exit 1; }
if [ -f "$results/skipped" ]; then
  cat "$results/skipped"
  exit 77
fi
file="$results/cases/${name//\//.}"
if [ ! -f "$file.result" ]; then
  echo "case-result: $name did not run in the guest (see the stage's output)"
  exit 1
fi
cat "$file.log"
read -r outcome seconds < "$file.result"
echo "$name: $outcome in the guest, $seconds s"
case "$outcome" in
  passed) exit 0 ;;
  skipped) exit 77 ;;
  *) exit 1 ;;
esac
