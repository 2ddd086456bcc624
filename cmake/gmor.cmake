# Two kinds of code. Host code is plain C++. Game code is the console game's
# logic: every load and store it makes calls the shadow hooks, so it is built
# with the kernel-address instrumentation in call mode. Both kinds land in
# static libraries that every executable running game code links, non-PIE,
# with its image at 0x10000000 (below 4 GB, where 32-bit game addresses and
# the code-address slots' 5-byte jumps reach).

set(GMOR_COMMON_FLAGS -Wall -Wextra -Wno-unused-parameter -fno-omit-frame-pointer
    -ffp-contract=off -fno-strict-aliasing -fno-pie)
# One word per --param (the "=" form): CMake folds repeated words, and the
# SHELL: form is not understood in source-file options (gmor_game_object).
# -fno-expensive-optimizations: the shadow converts a value at the width the
# game loads it, so every access must keep its source width. Among these
# optimizations is the fusing of adjacent narrow loads into one wide load
# (hi << 16 | lo over two 16-bit fields): on cart-order data the hook would
# then swap the pair as one 4-byte value.
set(GMOR_GAME_FLAGS -fsanitize=kernel-address
    --param=asan-instrumentation-with-call-threshold=0
    --param=asan-stack=0 --param=asan-globals=0
    -fno-expensive-optimizations)
# Test executables may be linked by lld (gmor_fast_link), which names the
# image's start --image-base.
set(GMOR_LINK_FLAGS -no-pie
    "$<IF:$<BOOL:$<TARGET_PROPERTY:GMOR_LLD>>,-Wl$<COMMA>--image-base=0x10000000,-Wl$<COMMA>-Ttext-segment=0x10000000>"
    -Wl,--wrap=memcpy,--wrap=memmove,--wrap=memset)

# ThreadSanitizer build of the host code (the "tsan" preset). Game code keeps
# its own instrumentation, which cannot be combined with the sanitizer.
option(GMOR_TSAN "build host code with ThreadSanitizer" OFF)
if(GMOR_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
  list(APPEND GMOR_GAME_FLAGS -fno-sanitize=thread)
endif()

# Line coverage of everything built (the "coverage" preset, ./setup.sh
# coverage): gcc's counters on host and game code alike. The address
# instrumentation leaves the counters alone (they are the compiler's own
# globals), so game code's accesses pass the shadow exactly as without.
# The counters are updated atomically: host threads (the audio callback, the
# clocks, the main thread) run beside the game's, and a count lost or torn
# by a race reads back negative.
option(GMOR_COVERAGE "build with gcc's line coverage" OFF)
if(GMOR_COVERAGE)
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage -fprofile-update=atomic)
endif()

set_property(GLOBAL PROPERTY GMOR_HOST_SOURCES "")
set_property(GLOBAL PROPERTY GMOR_GAME_SOURCES "")

# gmor_host_sources(file ...): host code of the program (not instrumented).
function(gmor_host_sources)
  foreach(f IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY GMOR_HOST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# gmor_game_sources(file ...): game code (instrumented: every access passes the shadow).
function(gmor_game_sources)
  foreach(f IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY GMOR_GAME_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

function(gmor_include_dirs target)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/gen)
endfunction()

# The tables derived from include/registry.def, generated at build time by
# tools/gmor_gen.cpp into gen/: GameAddr (gmor_addr.h), the RAM rows by
# address (gmor_rows.h), and two variants of the slot and static-width
# tables: gmor_tables for the program, gmor_tables_test (with the
# registry's test rows) for tests and benchmarks.
function(gmor_generate_tables)
  set(gen ${PROJECT_BINARY_DIR}/gen)
  file(MAKE_DIRECTORY ${gen})
  add_executable(gmor_gen ${PROJECT_SOURCE_DIR}/tools/gmor_gen.cpp)
  target_include_directories(gmor_gen PRIVATE ${PROJECT_SOURCE_DIR}/include)
  add_custom_command(
    OUTPUT ${gen}/gmor_addr.h ${gen}/gmor_fix.cpp ${gen}/gmor_widths.cpp
           ${gen}/gmor_fix_test.cpp ${gen}/gmor_widths_test.cpp ${gen}/gmor_rows.h
    COMMAND gmor_gen ${gen}
    DEPENDS gmor_gen ${PROJECT_SOURCE_DIR}/include/registry.def
    COMMENT "Generating the registry tables" VERBATIM)
  add_custom_target(gmor_registry DEPENDS ${gen}/gmor_addr.h)
  foreach(variant gmor_tables gmor_tables_test)
    if(variant STREQUAL gmor_tables)
      set(suffix "")
    else()
      set(suffix "_test")
    endif()
    add_library(${variant} OBJECT ${gen}/gmor_fix${suffix}.cpp ${gen}/gmor_widths${suffix}.cpp)
    target_compile_options(${variant} PRIVATE ${GMOR_COMMON_FLAGS})
    gmor_include_dirs(${variant})
  endforeach()
endfunction()

# Builds gmor_host and gmor_game from the lists. gmor_all links both.
function(gmor_finish_libraries)
  gmor_generate_tables()
  get_property(host GLOBAL PROPERTY GMOR_HOST_SOURCES)
  get_property(game GLOBAL PROPERTY GMOR_GAME_SOURCES)
  add_library(gmor_host STATIC ${host})
  add_dependencies(gmor_host gmor_registry)
  target_compile_options(gmor_host PRIVATE ${GMOR_COMMON_FLAGS})
  target_compile_definitions(gmor_host PUBLIC GMOR_ROM_SHA1="${GMOR_ROM_SHA1}")
  gmor_include_dirs(gmor_host)
  target_link_libraries(gmor_host PUBLIC PkgConfig::SDL2 PkgConfig::NETTLE PkgConfig::HIDAPI Threads::Threads ${CMAKE_DL_LIBS})
  add_library(gmor_game STATIC ${game})
  add_dependencies(gmor_game gmor_registry)
  target_compile_options(gmor_game PRIVATE ${GMOR_COMMON_FLAGS} ${GMOR_GAME_FLAGS})
  gmor_include_dirs(gmor_game)
  target_link_libraries(gmor_game PUBLIC gmor_host)
  # Game and host code call each other: link the pair as one group.
  add_library(gmor_all INTERFACE)
  target_link_libraries(gmor_all INTERFACE
    -Wl,--start-group gmor_host gmor_game -Wl,--end-group
    PkgConfig::SDL2 PkgConfig::NETTLE PkgConfig::HIDAPI Threads::Threads m)
  target_link_options(gmor_all INTERFACE ${GMOR_LINK_FLAGS})
endfunction()

# gmor_game_object(target file ...): extra game-code sources compiled into one
# test or tool only (fixtures that must be instrumented exactly like the game).
function(gmor_game_object target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_OPTIONS "${GMOR_COMMON_FLAGS};${GMOR_GAME_FLAGS}")
  # Not the test code's precompiled header: game code sees only its own includes.
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# gmor_executable(name file ...): an executable that runs game code, with the
# program's slot and width tables.
function(gmor_executable name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${GMOR_COMMON_FLAGS})
  gmor_include_dirs(${name})
  add_dependencies(${name} gmor_registry)
  target_link_libraries(${name} PRIVATE gmor_tables gmor_all)
endfunction()

# gmor_fast_link(target): links the test executable with lld when the machine
# has it. Dozens of test programs of some 20 MB each (mostly debug info) are
# linked per build; lld does it in a third of the GNU linker's time. The
# program itself and its end-to-end builds keep the GNU linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld GMOR_HAVE_LLD)
function(gmor_fast_link target)
  if(GMOR_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
    set_property(TARGET ${target} PROPERTY GMOR_LLD TRUE)
  endif()
endfunction()

# Test code (the tests, their kits and benchmarks) is compiled as the program
# is, but with line tables only for its own debug information (-g1: a failing
# test's backtrace still names each file and line, the game and host code it
# calls keep everything). The generated code is the same; GoogleTest's long
# test bodies compile a quarter faster and link smaller.
set(GMOR_TEST_FLAGS -g1)

# gmor_test_pch(target [file ...]): test code's precompiled header on the
# target, except on the files named (the program's own sources built into a
# test program are compiled as everywhere else). GoogleTest's header and the
# standard library under it are some two seconds of a test file's typical
# four to six; gmor_test_pch compiles them once, with test code's flags and
# definitions, and every test program and kit reuses that: about a tenth of
# a test file's compile, loading the 100 MB header included. Only headers
# from outside the project belong in it: a project header would be seen
# before a file's own includes and every change to it would rebuild every
# test. Off by default when compiles go through ccache: ccache then hashes
# the whole header for each compile, and a hit costs a second instead of a
# tenth.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(gmor_pch_default OFF)
else()
  set(gmor_pch_default ON)
endif()
option(GMOR_TEST_PCH "compile test code with a precompiled GoogleTest header" ${gmor_pch_default})
function(gmor_test_pch target)
  if(NOT GMOR_TEST_PCH)
    return()
  endif()
  if(NOT TARGET gmor_test_pch)
    set(src ${PROJECT_BINARY_DIR}/gen/gmor_test_pch.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// The test code's precompiled header is built with this file.\n")
    add_library(gmor_test_pch OBJECT ${src})
    target_compile_options(gmor_test_pch PRIVATE ${GMOR_COMMON_FLAGS} ${GMOR_TEST_FLAGS})
    # GoogleTest's and SDL's definitions, which every test file has (the
    # header is valid only where each macro it was built with is defined alike).
    target_link_libraries(gmor_test_pch PRIVATE GTest::gtest PkgConfig::SDL2)
    target_precompile_headers(gmor_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <bit> <cmath> <cstdint> <cstdio> <cstdlib>
      <cstring> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM gmor_test_pch)
  # (A kit of its own that uses neither would otherwise include it as text.)
  target_link_libraries(${target} PRIVATE GTest::gtest PkgConfig::SDL2)
  if(ARGN)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
      SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# gmor_test_executable(name file ...): the same with the tables of the test
# build (the registry's test rows too); their host functions are in the test kit.
function(gmor_test_executable name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${GMOR_COMMON_FLAGS} ${GMOR_TEST_FLAGS})
  gmor_include_dirs(${name})
  add_dependencies(${name} gmor_registry)
  target_link_libraries(${name} PRIVATE gmor_tables_test gmor_all)
  gmor_fast_link(${name})
  # Sources from outside tests/ (the program's main in a scene's test build,
  # a tool's) are compiled as they are everywhere else.
  set(outside "")
  foreach(f IN LISTS ARGN)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${f}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${f}" NORMALIZE in_tests)
    if(IS_ABSOLUTE "${f}" AND in_tree AND NOT in_tests)
      list(APPEND outside ${f})
    endif()
  endforeach()
  gmor_test_pch(${name} ${outside})
endfunction()
