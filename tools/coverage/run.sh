#!/usr/bin/env bash
# run.sh: line coverage of the whole-game runs. Builds the "coverage" preset
# (gcc --coverage, in build-cov/), runs every test labelled whole_game in
# parallel on a virtual display, and prints the lines run per folder and per
# file of game/, port/ and src/ and the files of game/ under half run (the
# developer-only files of developer_only.txt apart). Exits with the tests'
# status once the report is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cov=$root/build-cov
jobs=${GMOR_COVERAGE_JOBS:-$(nproc)}
[ -f "$cov/build.ninja" ] || cmake --preset coverage ${GMOR_CMAKE_ARGS:-} >/dev/null
cmake --build --preset coverage -j "$jobs"
# Only this run's counts: the build's own test listing runs the programs too.
find "$cov" -name '*.gcda' -delete
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset coverage -j "$jobs" || status=$?
gcovr --root "$root" --object-directory "$cov" --filter 'game/' --filter 'port/' --filter 'src/' \
  -j "$jobs" --json-summary "$cov/coverage.json" >/dev/null
python3 "$root/tools/coverage/report.py" "$cov/coverage.json" "$root/tools/coverage/developer_only.txt"
[ "$status" = 0 ] || echo "coverage: a whole-game run failed (ctest exit $status); the figures are of the runs that ran" >&2
exit "$status"
