# Included by the shader scripts that run at build time (cmake -P): compiles
# one stage of a GLSL text to SPIR-V with glslangValidator, which defines
# VULKAN itself, and appends its words to the variable `code` as
#   extern const uint32_t <name>[] = {...};
#   extern const size_t <name>_words = <count>;
# The text goes to `file` after "#version 450" and "#define <define>"; a
# compile error stops the build with glslangValidator's message about `what`.
function(gfx_spirv_embed glslang stage define text file name what)
  file(WRITE "${file}" "#version 450\n#define ${define}\n${text}")
  execute_process(COMMAND ${glslang} -V -S ${stage} -o "${file}.spv" "${file}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "glslangValidator failed on ${what}:\n${out}${err}")
  endif()
  file(READ "${file}.spv" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR words "${n} / 8")
  # Little-endian words, as glslangValidator writes them on this host.
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," body "${hex}")
  set(code "${code}extern const uint32_t ${name}[] = {${body}};\nextern const size_t ${name}_words = ${words};\n"
      PARENT_SCOPE)
endfunction()
