#!/usr/bin/env bash
# coverage.sh [build dir]: the line coverage each fuzz target reaches in the
# code it aims at. Builds the targets with clang's source coverage in
# <build>/fuzzcov, runs each once over its seeds and over the inputs its last
# fuzz run kept (<build>/fuzz/work/<target>, when ./setup.sh fuzz ran), and
# prints one report per target: its files' line coverage and their total.
# The main build must be there (it writes the archive, mesh and UI seeds and
# the generated headers).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cov=$build/fuzzcov
cmake -S "$root/tests/fuzz" -B "$cov" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DGMOR_ROOT="$root" \
  -DGMOR_GEN="$build/gen" -DGMOR_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$cov" -j "${GMOR_FUZZ_JOBS:-2}" >/dev/null

corpus=$cov/corpus
rm -rf "$corpus"
"$build/tests/fuzz_seeds" "$corpus" >/dev/null
"$build/tests/fuzz_mesh_seeds" "$corpus/mesh" >/dev/null
"$build/tests/fuzz_ui_seeds" "$corpus" >/dev/null
for t in gfx audio config; do cp -r "$root/tests/fuzz/seeds/$t" "$corpus/$t"; done

# The files each target is there to test.
declare -A aims=(
  [inflate]="src/inflate.cpp"
  [zip]="src/zip.cpp"
  [elf]="src/elf.cpp"
  [mesh]="game/vehicle/trackmesh.cpp"
  [ui]="game/core/ui.cpp game/core/ui_file.cpp game/core/sprite.cpp game/core/bg.cpp"
  [gfx]="port/fast3d/gfx_dl.cpp port/fast3d/gfx_xform.cpp port/fast3d/gfx_draw_state.cpp port/fast3d/gfx_tri.cpp
         port/fast3d/gfx_tex.cpp port/fast3d/gfx_texdecode.cpp port/fast3d/gfx_rect.cpp port/fast3d/gfx_sky.cpp"
  [audio]="port/src/audio_rsp.cpp"
  [config]="port/src/config.cpp"
)
for t in inflate zip elf mesh ui gfx audio config; do
  prof=$cov/prof/$t
  rm -rf "$prof"
  mkdir -p "$prof"
  inputs=("$corpus/$t")
  [ -d "$build/fuzz/work/$t" ] && inputs+=("$build/fuzz/work/$t")
  LLVM_PROFILE_FILE="$prof/%p.profraw" "$cov/fuzz_$t" -runs=0 "${inputs[@]}" >/dev/null 2>&1
  llvm-profdata-14 merge -sparse "$prof"/*.profraw -o "$prof/merged.profdata"
  files=()
  for f in ${aims[$t]}; do files+=("$root/$f"); done
  echo "== fuzz_$t"
  llvm-cov-14 report "$cov/fuzz_$t" -instr-profile="$prof/merged.profdata" -show-region-summary=false \
    -show-branch-summary=false -show-instantiation-summary=false "${files[@]}" | sed "s|$root/||"
done
