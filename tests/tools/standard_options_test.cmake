# Every program answers --help and --version on standard output with exit code 0.
# Expects -DPROGRAMS=<name>=<file>;... and -DVERSION=<the project's version>.
cmake_minimum_required(VERSION 3.25)

foreach(entry IN LISTS PROGRAMS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 program)

  execute_process(COMMAND "${program}" --version RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "${name} (Trialdesk) ${VERSION}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${name} --version: exit ${result}, output \"${out}\", errors \"${err}\"")
  endif()

  execute_process(COMMAND "${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "Usage: ${name}" usage_at)
  if(NOT result EQUAL 0 OR NOT usage_at EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "\n  --version ")
    message(FATAL_ERROR "${name} --help: exit ${result}, errors \"${err}\", output:\n${out}")
  endif()

  # Help that cannot be written is a failure, not a silent success.
  if(EXISTS /dev/full)
    execute_process(COMMAND "${program}" --help OUTPUT_FILE /dev/full RESULT_VARIABLE result)
    if(result EQUAL 0)
      message(FATAL_ERROR "${name} --help into a full device exited with 0")
    endif()
  endif()
endforeach()
