# Every source file of the program, once. Host code: gmor_host_sources.
# Game code (instrumented): gmor_game_sources. One line per file.

gmor_host_sources(
  port/src/log.cpp
  port/src/config.cpp
  port/src/rom.cpp
  port/src/ram.cpp
  port/src/shadow.cpp
  port/src/turn.cpp
)

gmor_game_sources(
  game/core/overlay.cpp
)

# The program itself.
gmor_executable(gmor port/src/main.cpp)
