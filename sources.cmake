# Every source file of the program, once. Host code: gmor_host_sources.
# Game code (instrumented): gmor_game_sources. One line per file.

# Host runtime: log, crash report, settings, cart image.
gmor_host_sources(
  port/src/log.cpp
  port/src/crash.cpp
  port/src/config.cpp
  port/src/filesafe.cpp
  port/src/sys.cpp
  port/src/rom.cpp
)

# Host runtime: the memory image and its shadow.
gmor_host_sources(
  port/src/ram.cpp
  port/src/shadow.cpp
  port/src/shadow_reads.cpp
)
# The hooks and the wrapped copy and fill must never be compiled back into
# calls of memcpy or memset (the link routes those to the hooks themselves).
# The hooks run before every game access: no frame of their own, optimised in
# every build type (their slow paths are entered by a tail jump, whose return
# address is the reported site), and no TLS wrapper call for the hook state
# that holds the turn flag (constant-initialised: no dynamic initialisation).
set_source_files_properties(port/src/shadow.cpp PROPERTIES
  COMPILE_OPTIONS "-O2;-foptimize-sibling-calls;-fno-builtin;-fno-tree-loop-distribute-patterns;-fomit-frame-pointer;-fno-extern-tls-init")

# Host runtime: N64 threads, hardware services, the RCP task queue.
gmor_host_sources(
  port/src/os_thread.cpp
  port/src/os_hw.cpp
  port/src/rcp.cpp
)

# Host runtime: controllers (keyboard, gamepads, the raphnet adapter) and the
# Controller Pak images.
gmor_host_sources(
  port/src/input.cpp
  port/src/raphnet.cpp
  port/src/pak.cpp
)

# Host runtime: the option pages of the in-game PC options menu, and whether
# the scene draws the 3D world.
gmor_host_sources(
  port/src/options.cpp
  port/src/game_world.cpp
)

# Host runtime: the sampling profiler (GMOR_PROFILE).
gmor_host_sources(
  port/src/profile.cpp
)

# Host runtime: start-up, the main loop, the event pump, the video glue.
gmor_host_sources(
  port/src/main.cpp
  port/src/events.cpp
  port/src/video.cpp
)

# Host runtime: audio interpreter and output.
gmor_host_sources(
  port/src/audio_rsp.cpp
  port/src/audio_out.cpp
)
# The interpreter's sample loops are written to vectorise.
set_source_files_properties(port/src/audio_rsp.cpp PROPERTIES COMPILE_OPTIONS -O3)

# Display-list renderer.
gmor_host_sources(
  port/fast3d/gfx_cc.cpp
  port/fast3d/gfx_dl.cpp
  port/fast3d/gfx_xform.cpp
  port/fast3d/gfx_draw_state.cpp
  port/fast3d/gfx_frame.cpp
  port/fast3d/gfx_tri.cpp
  port/fast3d/gfx_tex.cpp
  port/fast3d/gfx_texdecode.cpp
  port/fast3d/gfx_sky.cpp
  port/fast3d/gfx_rect.cpp
  port/fast3d/gfx_interp.cpp
  port/fast3d/gfx_backend_shared.cpp
)

# Display-list renderer: the SDL2 window and the OpenGL backend. The single
# combiner program's GLSL becomes a C string at build time.
gmor_host_sources(
  port/fast3d/gfx_sdl2.cpp
  port/fast3d/gfx_opengl.cpp
  port/fast3d/gfx_opengl_shaders.cpp
)
# Display-list renderer: the thin GPU layer over Vulkan (loaded through SDL),
# and the combiner program as SPIR-V, compiled at build time.
gmor_host_sources(
  port/fast3d/gpu_vulkan.cpp
  port/fast3d/gfx_sdlgpu.cpp
  port/fast3d/gfx_sdlgpu_device.cpp
  port/fast3d/gfx_sdlgpu_draw.cpp
  port/fast3d/gfx_sdlgpu_fb.cpp
)
find_program(GMOR_GLSLANG glslangValidator REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/gen/gfx_combiner_spirv.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner.glsl
          -DOUT=${PROJECT_BINARY_DIR}/gen/gfx_combiner_spirv.cpp -DGLSLANG=${GMOR_GLSLANG}
          -P ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner_spirv.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner.glsl
          ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_combiner_spirv.cmake
          ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_spirv_embed.cmake
  COMMENT "Compiling the combiner program to SPIR-V")
set_property(GLOBAL APPEND PROPERTY GMOR_HOST_SOURCES ${PROJECT_BINARY_DIR}/gen/gfx_combiner_spirv.cpp)
# The N64-style anti-aliasing resolve's passes, one source for both backends:
# SPIR-V for Vulkan and GLSL text for OpenGL.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/gen/gfx_vi_shaders.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/port/fast3d/gfx_vi.glsl
          -DOUT=${PROJECT_BINARY_DIR}/gen/gfx_vi_shaders.cpp -DGLSLANG=${GMOR_GLSLANG}
          -P ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_vi_shaders.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_vi.glsl
          ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_vi_shaders.cmake
          ${PROJECT_SOURCE_DIR}/port/fast3d/gfx_spirv_embed.cmake
  COMMENT "Compiling the VI resolve's passes to SPIR-V")
set_property(GLOBAL APPEND PROPERTY GMOR_HOST_SOURCES ${PROJECT_BINARY_DIR}/gen/gfx_vi_shaders.cpp)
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
  src/libultra/gu.cpp
  src/libc/gmor_math.cpp
  src/libc/vec3f.cpp
)

# Game: heaps, pools, ROM file, clocks, display-list utilities.
gmor_game_sources(
  src/heap/heap.cpp
  src/mem/mem.cpp
  src/pool/pool.cpp
  src/romfile/romfile.cpp
  game/core/clock.cpp
  game/core/gfx_walk.cpp
)

# Game: resources, ROM archive, DEFLATE, ELF objects.
gmor_game_sources(
  src/inflate.cpp
  src/res.cpp
  src/zip.cpp
  src/elf.cpp
)

# Game: synthesizer and audio library.
gmor_game_sources(
  src/libultra/audio/driver.cpp
  src/libultra/audio/load.cpp
  src/libultra/audio/mixer.cpp
  src/libultra/audio/reverb.cpp
)

# Game: vehicle (rigid bodies, collision primitives, track collision mesh).
gmor_game_sources(
  game/vehicle/rigidbody.cpp
  game/vehicle/prim.cpp
  game/vehicle/trackmesh.cpp
  # Cars: engine, tyres, physics tick, life cycle.
  game/vehicle/engine.cpp
  game/vehicle/wheels.cpp
  game/vehicle/physics.cpp
  game/vehicle/tick.cpp
  # Collisions, contact solver, damage and hit rules.
  game/vehicle/contact.cpp
  game/vehicle/collide_track.cpp
  game/vehicle/collide_cars.cpp
  game/vehicle/damage.cpp
  game/vehicle/hitrules.cpp
  game/vehicle/kinematic.cpp
  game/vehicle/lifecycle.cpp
)

# Game: scene presentation, cameras (camera object, modes, TV director, collision).
gmor_game_sources(
  game/scene/camera_object.cpp
  game/scene/camera_car.cpp
  game/scene/camera_tv.cpp
  game/scene/camera_collide.cpp
)
# Game: scene presentation, the track (scene pass, track display list,
# moving textures).
gmor_game_sources(
  game/scene/track_scene.cpp
  game/scene/track_display.cpp
  game/scene/tex_anim.cpp
)
# Game: scene presentation, particles (systems, the particle object, effect emitters).
gmor_game_sources(
  game/scene/particles.cpp
  game/scene/particle_fx.cpp
)

# Game: scene presentation, weather, lightning, lens flare, car shadows and skid marks.
gmor_game_sources(
  game/scene/weather.cpp
  game/scene/flare.cpp
  game/scene/decal.cpp
  game/scene/shadow.cpp
  game/scene/skid.cpp
)
# Game: scene presentation, cars (headlights, car drawing, damaged parts, debris).
gmor_game_sources(
  game/scene/vertex_grid.cpp
  game/scene/car_light.cpp
  game/scene/car_draw.cpp
  game/scene/debris.cpp
)

# Game: race rules (race record, track path).
gmor_game_sources(
  game/race/race.cpp
  game/race/path.cpp
  # Plane geometry the vehicle's hit zones use.
  game/race/geom.cpp
  game/race/standings.cpp
  game/race/progress.cpp
  game/race/track.cpp
)
# Game: race rules part 2 (slots, race start and set-up, grid, world update, results).
gmor_game_sources(
  game/race/slots.cpp
  game/race/race_start.cpp
  game/race/grid.cpp
  game/race/world.cpp
  game/race/results.cpp
)

# Game: race rules (track objects, props, triggers, bomb tag, team flags,
# commentary) and the car frame matrix they draw with.
gmor_game_sources(
  game/race/track_object.cpp
  game/race/props.cpp
  game/race/triggers.cpp
  game/race/bomb.cpp
  game/race/teams.cpp
  game/race/commentary.cpp
  game/scene/car_frame.cpp
)
# Game: computer drivers A (controller and profiles, the think and its states).
gmor_game_sources(
  game/race/ai_driver.cpp
  game/race/ai_think.cpp
)
# Game: computer drivers C (collision reactions, evasion, arena obstacle
# avoidance).
gmor_game_sources(
  game/race/ai_react.cpp
  game/race/ai_avoid.cpp
)

# Game: computer drivers' targets, lanes and steering.
gmor_game_sources(
  game/race/ai_target.cpp
  game/race/ai_path.cpp
  game/race/ai_steer.cpp
)

# Game: sequencer, sound driver, sound banks and music, audio manager.
gmor_game_sources(
  game/audio/seq.cpp
  game/audio/driver.cpp
  game/audio/bank.cpp
  game/audio/audiomgr.cpp
)

# Game: the sound world, car engines and wheel surfaces, contacts and the announcer.
gmor_game_sources(
  game/audio/world.cpp
  game/audio/engine_sfx.cpp
  game/audio/contact_sfx.cpp
  game/audio/announcer.cpp
)

# Game: core (boot, main loop, objects, overlay functions).
gmor_game_sources(
  game/core/overlay.cpp
  game/core/objlist.cpp
  game/core/game.cpp
  game/core/sched.cpp
  game/core/video.cpp
  game/core/gfxtask.cpp
  game/core/debug.cpp
  game/core/model.cpp
  game/core/view.cpp
  game/core/model_res.cpp
  game/core/debug_menu.cpp
  src/main/boot.cpp
)

# Game: core (pads, rumble and pak wrappers, screen input, start-up and cheats).
gmor_game_sources(
  game/core/pads.cpp
  game/core/player_input.cpp
  game/core/startup.cpp
)

# Game: front end (UI helpers, save data).
gmor_game_sources(
  game/frontend/ui_helpers.cpp
  game/frontend/save.cpp
  game/frontend/pak_screens.cpp
  game/frontend/hud.cpp
  game/frontend/hud_timers.cpp
  game/frontend/hud_health.cpp
  game/frontend/hud_score.cpp
  game/frontend/hud_map.cpp
  game/frontend/pause.cpp
  game/frontend/race_flow.cpp
  game/frontend/title.cpp
  game/frontend/menus.cpp
  game/frontend/options.cpp
)

# Game: front end, the track menu, the car select and the car previews (i35b).
gmor_game_sources(
  game/frontend/track_menu.cpp
  game/frontend/car_select.cpp
  game/frontend/car_preview.cpp
)

# Game: front end, the results table, the race results, the circuit table,
# the retry screen and the podium (i37b).
gmor_game_sources(
  game/frontend/results.cpp
  game/frontend/cup.cpp
)

# Game: front end, the time-trial, bomb-tag and team results, the records and
# name entry, the car unlock and the credits (i37c).
gmor_game_sources(
  game/frontend/tt_results.cpp
  game/frontend/records.cpp
  game/frontend/credits.cpp
)

# Game: the PC edition's Controller Pak shortcut (saves without the pak screens).
gmor_game_sources(
  port/game/pak_auto.cpp
)

# Game: UI element engine, UI files, sprites and backgrounds.
gmor_game_sources(
  game/core/sprite.cpp
  game/core/bg.cpp
  game/core/ui.cpp
  game/core/ui_file.cpp
  game/core/ui_links.cpp
)

# Game: the in-game PC options menu.
gmor_game_sources(
  port/game/pcmenu.cpp
)

# Game: the PC edition's hooks in the game's code (developer start, doubled
# field, free camera, pedals, the loaded block's routines) and the standard
# render set-up.
gmor_game_sources(
  port/game/hooks.cpp
  game/scene/render_mode.cpp
)

# The program itself.
gmor_executable(gmor port/src/program.cpp)
