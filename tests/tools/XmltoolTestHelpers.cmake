# What the xmltool test scripts share: running the program and comparing what it did.
# Expects XMLTOOL to name the program.

# Runs xmltool with the environment given before "--" (VAR=value, or -i for an empty one), else with
# this one.
function(run result_var out_var err_var)
  set(environment)
  set(arguments ${ARGN})
  list(FIND arguments "--" separator)
  if(separator GREATER_EQUAL 0)
    list(SUBLIST arguments 0 ${separator} environment)
    math(EXPR first "${separator} + 1")
    list(SUBLIST arguments ${first} -1 arguments)
  endif()
  execute_process(COMMAND env ${environment} "${XMLTOOL}" ${arguments}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

function(expect what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    message(FATAL_ERROR "${what}\n--- expected\n${expected}\n--- actual\n${actual}")
  endif()
endfunction()
