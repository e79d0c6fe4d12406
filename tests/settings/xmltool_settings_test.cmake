# The settings commands of xmltool, run as a user runs them. Needs XMLTOOL and WORK.
file(REMOVE_RECURSE "${WORK}")
set(file "${WORK}/app/Trialdesk.xml")

# Runs xmltool with the given arguments and checks its exit code and standard output.
function(expect_run code expected_out)
  execute_process(COMMAND "${XMLTOOL}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "xmltool ${ARGN}: exit code ${rc}, expected ${code}\n${err}")
  endif()
  if(NOT "${out}" STREQUAL "${expected_out}")
    message(FATAL_ERROR "xmltool ${ARGN}: printed\n[${out}]\nexpected\n[${expected_out}]")
  endif()
endfunction()

# set creates the folders and the file; the three values make the program's settings file.
expect_run(0 "" set "${file}" ConvertFile Source "c:\\Source.XLS")
expect_run(0 "" set "${file}" ConvertFile Dest "c:\\Dest.PDF")
expect_run(0 "" set "${file}" ConvertFile Param -cpdf)
file(READ "${file}" content HEX)
string(CONCAT expected
  "<?xml version=\"1.0\"?>\r\n"
  "<!-- created by Zantrel XML package -->\r\n"
  "  <ConvertFile Source=\"c:\\Source.XLS\" Dest=\"c:\\Dest.PDF\" Param=\"-cpdf\" />\r\n")
file(WRITE "${WORK}/expected.xml" "${expected}")
file(READ "${WORK}/expected.xml" expected_hex HEX)
if(NOT content STREQUAL expected_hex)
  message(FATAL_ERROR "set wrote an unexpected file")
endif()

expect_run(0 "c:\\Source.XLS\n" get "${file}" convertfile SOURCE)
expect_run(0 "fallback\n" get "${file}" ConvertFile Missing fallback)
expect_run(0 "fallback\n" get "${file}" NoSuchKey Source fallback)
expect_run(0 "\n" get "${file}" ConvertFile Missing)
expect_run(0 "Source=c:\\Source.XLS\nDest=c:\\Dest.PDF\nParam=-cpdf\n" values "${file}" ConvertFile)

expect_run(0 "" set "${file}" "Window\\Main" Caption "Trialdesk é & <x>")
expect_run(0 "Trialdesk é & <x>\n" get "${file}" "Window\\Main" Caption)
expect_run(0 "ConvertFile\nWindow\n" keys "${file}")
expect_run(0 "Main\n" keys "${file}" Window)
expect_run(0 "" keys "${file}" NoSuchKey)

# A flush that cannot write: exit code 1, and the file stays as it was.
file(MAKE_DIRECTORY "${WORK}/blocked.xml")
expect_run(1 "" set "${WORK}/blocked.xml" K N V)

# Wrong arguments.
expect_run(2 "" get "${file}" ConvertFile)
expect_run(2 "" set "${file}" ConvertFile Source)
expect_run(2 "" values "${file}")
expect_run(2 "" keys)
