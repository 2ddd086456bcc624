# The N64-style anti-aliasing resolve's three stages from their one source:
# compiled to SPIR-V for the Vulkan backend (embedded as u32 arrays) and
# embedded as GLSL text for the OpenGL backend, each with its stage's define
# in front.
#   cmake -DIN=gfx_vi.glsl -DOUT=gfx_vi_shaders.cpp -DGLSLANG=glslangValidator -P gfx_vi_shaders.cmake
include(${CMAKE_CURRENT_LIST_DIR}/gfx_spirv_embed.cmake)
file(READ "${IN}" text)
string(FIND "${text}" ")glsl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the string's closing delimiter")
endif()
set(code "// Made by the build from port/fast3d/gfx_vi.glsl; edit that file.\n#include <cstddef>\n#include <cstdint>\n")
foreach(pass vert coverage_frag blend_frag)
  if(pass STREQUAL "vert")
    set(define VI_VERTEX)
    set(stage vert)
  elseif(pass STREQUAL "coverage_frag")
    set(define VI_COVERAGE)
    set(stage frag)
  else()
    set(define VI_BLEND)
    set(stage frag)
  endif()
  gfx_spirv_embed(${GLSLANG} ${stage} ${define} "${text}" "${OUT}.${pass}" vi_${pass}_spv
                  "the VI resolve's ${pass} shader")
  string(APPEND code "extern const char vi_${pass}_glsl[] = \"#define ${define}\\n\" R\"glsl(${text})glsl\";\n")
endforeach()
file(WRITE "${OUT}.tmp" "${code}")
file(RENAME "${OUT}.tmp" "${OUT}")
