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
  port/fast3d/gfx_cc.cpp
  port/fast3d/gfx_dl.cpp
  port/fast3d/gfx_xform.cpp
  port/fast3d/gfx_draw_state.cpp
  port/fast3d/gfx_frame.cpp
  port/fast3d/gfx_tri.cpp
  port/fast3d/gfx_tex.cpp
  port/fast3d/gfx_rect.cpp
)

# Display-list renderer: the SDL2 window and the OpenGL backend. The single
# combiner program's GLSL becomes a C string at build time.
gmor_host_sources(
  port/fast3d/gfx_sdl2.cpp
  port/fast3d/gfx_opengl.cpp
  port/fast3d/gfx_opengl_shaders.cpp
)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/gen/gfx_combiner_glsl.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner.glsl
          -DOUT=${PROJECT_BINARY_DIR}/gen/gfx_combiner_glsl.cpp
          -P ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner_glsl.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner.glsl
          ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner_glsl.cmake
  COMMENT "Embedding the combiner program's GLSL")
set_property(GLOBAL APPEND PROPERTY GMOR_HOST_SOURCES ${PROJECT_BINARY_DIR}/gen/gfx_combiner_glsl.cpp)

# Game: math libraries (src/libc, src/libultra).
gmor_game_sources(
)

# Game: heaps, pools, ROM file, clocks, display-list utilities.
gmor_game_sources(
)

# Game: resources, ROM archive, DEFLATE, ELF objects.
gmor_game_sources(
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
