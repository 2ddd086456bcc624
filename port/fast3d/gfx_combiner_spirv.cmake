# Compiles the single combiner program's GLSL to SPIR-V for the Vulkan
# backend (VULKAN defined) and embeds the words as two u32 arrays.
#   cmake -DIN=gfx_combiner.glsl -DOUT=gfx_combiner_spirv.cpp -DGLSLANG=glslangValidator -P gfx_combiner_spirv.cmake
file(READ "${IN}" text)
set(code "// Made by the build from port/fast3d/gfx_combiner.glsl; edit that file.\n#include <cstddef>\n#include <cstdint>\n")
foreach(stage vert frag)
  if(stage STREQUAL "vert")
    set(define COMBINER_VERTEX)
  else()
    set(define COMBINER_FRAGMENT)
  endif()
  # glslangValidator -V defines VULKAN itself.
  file(WRITE "${OUT}.${stage}" "#version 450\n#define ${define}\n${text}")
  execute_process(COMMAND ${GLSLANG} -V -S ${stage} -o "${OUT}.${stage}.spv" "${OUT}.${stage}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "glslangValidator failed on the combiner's ${stage} stage:\n${out}${err}")
  endif()
  file(READ "${OUT}.${stage}.spv" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR words "${n} / 8")
  # Little-endian words, as glslangValidator writes them on this host.
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," body "${hex}")
  string(APPEND code "extern const uint32_t combiner_${stage}_spv[] = {${body}};\n"
                     "extern const size_t combiner_${stage}_spv_words = ${words};\n")
endforeach()
file(WRITE "${OUT}.tmp" "${code}")
file(RENAME "${OUT}.tmp" "${OUT}")
