#!/usr/bin/env bash
# Sets up a Debian 12 machine for Grindmoor PC, builds it, then:
#   ./setup.sh run     starts the game
#   ./setup.sh test    runs every test
#   ./setup.sh bench   runs the benchmarks
#   ./setup.sh tsan    runs the threaded host code's tests and the whole program
#                      on the synthetic boot cart under ThreadSanitizer
#   ./setup.sh fuzz    runs each fuzz target for a fixed time (GMOR_FUZZ_SECONDS, 60)
#   ./setup.sh fuzzcov prints the line coverage each fuzz target reaches in its code
# Only packages that are not installed yet are installed (apt-get).
set -euo pipefail
cd "$(dirname "$0")"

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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja ${GMOR_CMAKE_ARGS:-}
cmake --build build -j "$jobs"

case "${1:-run}" in
  run)
    exec ./build/gmor
    ;;
  test)
    # Window, rendering and sound tests run for real on a virtual display.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    ;;
  tsan)
    # Under ThreadSanitizer (host code instrumented): the thread model, the
    # audio output and its callback thread, the settings store, the log, the
    # scheduler, and the whole program on the synthetic boot cart (on a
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
  *)
    echo "usage: $0 [run|test|bench|tsan|fuzz|fuzzcov]" >&2
    exit 2
    ;;
esac
