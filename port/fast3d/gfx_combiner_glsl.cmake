# Turns the single combiner program's GLSL into the two C strings the OpenGL
# backend compiles: the file's vertex half and its fragment half, chosen by a
# define in front of the same text.
#   cmake -DIN=gfx_combiner.glsl -DOUT=gfx_combiner_glsl.cpp -P gfx_combiner_glsl.cmake
file(READ "${IN}" text)
string(FIND "${text}" ")glsl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the string's closing delimiter")
endif()
file(WRITE "${OUT}.tmp"
  "// Made by the build from port/fast3d/gfx_combiner.glsl; edit that file.\n"
  "extern const char combiner_vert_glsl[] = \"#define COMBINER_VERTEX\\n\" R\"glsl(${text})glsl\";\n"
  "extern const char combiner_frag_glsl[] = \"#define COMBINER_FRAGMENT\\n\" R\"glsl(${text})glsl\";\n")
file(RENAME "${OUT}.tmp" "${OUT}")
