# Runs the table generator built over the bad registry: it must fail and name
# every faulty row.
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the generator accepted a bad registry")
endif()
foreach(expect
    "Bad_Twice is registered twice"
    "Bad_Misaligned: code address 80001002 is not 4-byte aligned"
    "Bad_Nowhere: code address 90000000 is neither base code nor RAM"
    "Bad_SameAddr2: code address 80003000 is taken"
    "Bad_NoRoom: the next code address leaves its slot no room for a jump"
    "Bad_TypedInCode: typed global at 80000800 lies outside RAM"
    "Bad_TypedMisaligned: typed global at 80100001 is not aligned to its width"
    "Bad_Overlap2: typed global overlaps the one before it")
  string(FIND "${err}" "${expect}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${expect}\" in:\n${err}")
  endif()
endforeach()
if(EXISTS ${OUT}/gmor_fix.cpp)
  message(FATAL_ERROR "the generator wrote tables for a bad registry")
endif()
