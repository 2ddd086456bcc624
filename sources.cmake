# Every source file of the program, once. Host code: gmor_host_sources.
# Game code (instrumented): gmor_game_sources. One line per file.

# Host runtime: log, crash report, settings, cart image.
gmor_host_sources(
  port/src/log.cpp
  port/src/config.cpp
  port/src/rom.cpp
)

# Host runtime: the memory image and its shadow.
gmor_host_sources(
  port/src/ram.cpp
  port/src/shadow.cpp
)

# Host runtime: N64 threads, hardware services, the RCP task queue.
gmor_host_sources(
  port/src/turn.cpp
  port/src/standins.cpp
)

# Host runtime: audio interpreter and output.
gmor_host_sources(
)

# Display-list renderer.
gmor_host_sources(
)

# Game: math libraries (src/libc, src/libultra).
gmor_game_sources(
)

# Game: heaps, pools, ROM file, clocks, display-list utilities.
gmor_game_sources(
)

# Game: resources, ROM archive, DEFLATE, ELF objects.
gmor_game_sources(
  src/inflate.cpp
  src/res.cpp
  src/zip.cpp
  src/elf.cpp
  game/core/standins.cpp
)

# Game: synthesizer and audio library.
gmor_game_sources(
)

# Game: core (boot, main loop, objects, overlay functions).
gmor_game_sources(
  game/core/overlay.cpp
)

# The program itself.
gmor_executable(gmor port/src/main.cpp)
