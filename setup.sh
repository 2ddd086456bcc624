#!/usr/bin/env bash
# Sets up a Debian 12 machine for Grindmoor PC, builds it, then:
#   ./setup.sh run     builds the program alone and starts the game; when the
#                      program would find no cart image it accepts, builds
#                      the demo game and starts it on the demo cart instead
#                      (GMOR_NO_DEMO=1: the program all the same, which then
#                      says it found no cart image)
#   ./setup.sh test    builds everything and runs every test
#   ./setup.sh load    runs every test as test does, with one CPU burner per
#                      core beside it (stopped when the tests end, however
#                      they end): the suite must pass on a loaded machine
#   ./setup.sh bench   runs the benchmarks
#   ./setup.sh tsan    runs the threaded host code's tests, the whole program
#                      on the synthetic boot cart and the demo program's
#                      whole-game run under ThreadSanitizer
#   ./setup.sh fuzz    runs each fuzz target for a fixed time (GMOR_FUZZ_SECONDS, 60)
#   ./setup.sh fuzzcov prints the line coverage each fuzz target reaches in its code
#   ./setup.sh coverage builds with line coverage (build-cov/), runs the
#                      whole-game runs in parallel and prints the lines they
#                      run per folder and per file of game/, port/ and src/
# Only packages that are not installed yet are installed (apt-get); the build
# folder is configured once (again with GMOR_CMAKE_ARGS, else the build itself
# configures again when a CMake file changes). The game starts in the folder
# the script was started from (GMOR_ROM and GMOR_SHOT paths are taken from
# there). GMOR_PREBUILT=<folder>: run starts from that folder, built already
# and laid out as build/ is: nothing is configured or built (the test of the
# first run uses it).
set -euo pipefail
here=$PWD
cd "$(dirname "$0")"
command=${1:-run}
build=$(pwd -P)/build
prebuilt=""
if [ "$command" = run ] && [ -n "${GMOR_PREBUILT:-}" ]; then
  prebuilt=$(cd "$GMOR_PREBUILT" && pwd -P)
  build=$prebuilt
fi

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev nettle-dev libhidapi-dev libgl-dev libvulkan-dev glslang-tools
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev clang-14 libclang-rt-14-dev
  xvfb xauth libgl1-mesa-dri mesa-vulkan-drivers
  vulkan-validationlayers
  libegl-mesa0
  lld
  llvm-14
)
# The coverage report reads gcc's counts with gcovr.
[ "$command" = coverage ] && packages+=(gcovr)

# One query for all of them: one each takes seconds on a busy machine.
declare -A have=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && have[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null)
missing=()
for p in "${packages[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
# coverage builds its own folder only.
if [ -z "$prebuilt" ] && [ "$command" != coverage ]; then
  if [ -n "${GMOR_CMAKE_ARGS:-}" ] || [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja ${GMOR_CMAKE_ARGS:-}
  fi
  # run needs the program and its cart check only; the rest builds everything.
  if [ "$command" = run ]; then
    cmake --build build -j "$jobs" --target gmor gmor_findcart
  else
    cmake --build build -j "$jobs"
  fi
fi

case "$command" in
  run)
    cd "$here"
    # Asked of the program's own cart search, so the demo starts exactly
    # where the program would refuse to (exit 1); any other failure of the
    # check is its own.
    if [ "${GMOR_NO_DEMO:-0}" = 0 ]; then
      found=0
      looked=$("$build/tools/gmor_findcart" "$build/gmor" 2>&1) || found=$?
      if [ "$found" = 1 ]; then
        [ -n "$prebuilt" ] || cmake --build "$build" -j "$jobs" --target gmor_demo
        printf '%s\n' "$looked"
        echo "Starting the demo game instead (the project's own synthetic data). To play Grindmoor, put its" \
             "cart image in $build/Data/ and configure its SHA-1: GMOR_CMAKE_ARGS=-DGMOR_ROM_SHA1=<40 hex digits>" \
             "$0 run (README: The cart image). GMOR_NO_DEMO=1: no demo."
        export GMOR_ROM=$build/carts/demo_cart.z64
        exec "$build/demo/gmor_demo"
      elif [ "$found" != 0 ]; then
        printf '%s\n' "$looked" >&2
        exit "$found"
      fi
    fi
    exec "$build/gmor"
    ;;
  test)
    # Window, rendering and sound tests run for real on a virtual display.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    ;;
  load)
    # One busy loop per core, started before the tests and killed by their
    # process ids when the script leaves; the test command is test's own.
    burners=()
    stop_burners() {
      [ ${#burners[@]} -eq 0 ] || kill "${burners[@]}" 2>/dev/null || true
      wait "${burners[@]}" 2>/dev/null || true
    }
    trap stop_burners EXIT
    trap "exit 130" INT TERM
    for _ in $(seq "$jobs"); do
      ( while :; do :; done ) &
      burners+=($!)
    done
    echo "load: ${#burners[@]} CPU burners; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    start=$(date +%s)
    status=0
    xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=$?
    echo "load: the tests took $(( $(date +%s) - start )) s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    exit "$status"
    ;;
  tsan)
    # Under ThreadSanitizer (host code instrumented): the thread model, the
    # audio output and its callback thread, the settings store, the log, the
    # scheduler, the whole program on the synthetic boot cart, and the demo
    # program played from power-on through a race to its results (on a
    # virtual display; tests/tsan.supp names the races inside Mesa it skips).
    cmake --preset tsan && cmake --build --preset tsan &&
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset tsan
    ;;
  bench)
    for b in build/tests/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  fuzz)
    # The archive parsers' fuzz targets, each for a fixed time over its seeds;
    # a crash leaves its input in build/fuzz/crash-fuzz_<target>-*.
    ./build/tests/fuzz_seeds build/fuzz/corpus
    for t in inflate zip elf; do
      tests/fuzz/run_fuzz.sh "build/fuzz/fuzz_$t" "build/fuzz/corpus/$t" "build/fuzz/work/$t" \
        -max_total_time="${GMOR_FUZZ_SECONDS:-60}" -max_len=65536
    done
    # The track collision mesh's check and queries.
    ./build/tests/fuzz_mesh_seeds build/fuzz/corpus/mesh
    tests/fuzz/run_fuzz.sh build/fuzz/fuzz_mesh build/fuzz/corpus/mesh build/fuzz/work/mesh \
      -max_total_time="${GMOR_FUZZ_SECONDS:-60}" -max_len=32768
    # The UI's files and drawing.
    ./build/tests/fuzz_ui_seeds build/fuzz/corpus
    tests/fuzz/run_fuzz.sh build/fuzz/fuzz_ui build/fuzz/corpus/ui build/fuzz/work/ui \
      -max_total_time="${GMOR_FUZZ_SECONDS:-60}" -max_len=16384
    # The display-list and audio interpreters and the settings parser, over
    # the seeds kept in the source tree.
    for t in gfx audio config; do
      tests/fuzz/run_fuzz.sh "build/fuzz/fuzz_$t" "tests/fuzz/seeds/$t" "build/fuzz/work/$t" \
        -max_total_time="${GMOR_FUZZ_SECONDS:-60}" -max_len=65536
    done
    ;;
  fuzzcov)
    # Each fuzz target's line coverage of the files it aims at, over its
    # seeds and the inputs the last fuzz run kept.
    tests/fuzz/coverage.sh build
    ;;
  coverage)
    # Kept out of the test command for its time: a second build of the game
    # with gcc's counters, and the whole-game runs on it.
    tools/coverage/run.sh
    ;;
  *)
    echo "usage: $0 [run|test|load|bench|tsan|fuzz|fuzzcov|coverage]" >&2
    exit 2
    ;;
esac
