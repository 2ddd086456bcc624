# Compiles the single combiner program's GLSL to SPIR-V for the Vulkan
# backend (VULKAN defined) and embeds the words as two u32 arrays.
#   cmake -DIN=gfx_combiner.glsl -DOUT=gfx_combiner_spirv.cpp -DGLSLANG=glslangValidator -P gfx_combiner_spirv.cmake
include(${CMAKE_CURRENT_LIST_DIR}/gfx_spirv_embed.cmake)
file(READ "${IN}" text)
set(code "// Made by the build from port/fast3d/gfx_combiner.glsl; edit that file.\n#include <cstddef>\n#include <cstdint>\n")
foreach(stage vert frag)
  if(stage STREQUAL "vert")
    set(define COMBINER_VERTEX)
  else()
    set(define COMBINER_FRAGMENT)
  endif()
  gfx_spirv_embed(${GLSLANG} ${stage} ${define} "${text}" "${OUT}.${stage}" combiner_${stage}_spv
                  "the combiner's ${stage} stage")
endforeach()
file(WRITE "${OUT}.tmp" "${code}")
file(RENAME "${OUT}.tmp" "${OUT}")
