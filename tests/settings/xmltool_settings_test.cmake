# The settings commands of xmltool, run as a user runs them. Needs XMLTOOL and WORK.
file(REMOVE_RECURSE "${WORK}")
set(file "${WORK}/app/Trialdesk.xml")

# Runs xmltool with the given arguments and checks its exit code and standard output; the working folder
# is RUN_FOLDER when set, else WORK.
function(expect_run code expected_out)
  if(NOT DEFINED RUN_FOLDER)
    set(RUN_FOLDER "${WORK}")
  endif()
  execute_process(COMMAND "${XMLTOOL}" ${ARGN} WORKING_DIRECTORY "${RUN_FOLDER}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "xmltool ${ARGN}: exit code ${rc}, expected ${code}\n${err}")
  endif()
  if(NOT "${out}" STREQUAL "${expected_out}")
    message(FATAL_ERROR "xmltool ${ARGN}: printed\n[${out}]\nexpected\n[${expected_out}]")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK}")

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

# A file that cannot be written (its folder would have to be made under a plain file): exit code 1.
file(WRITE "${WORK}/blocker" "")
expect_run(1 "" set "${WORK}/blocker/s.xml" K N V)

# A folder or a loop of links as the file: it cannot be read (exit code 2) or locked for writing (exit
# code 1), and nothing is replaced.
file(MAKE_DIRECTORY "${WORK}/blocked.xml")
expect_run(2 "" set "${WORK}/blocked.xml" K N V)
file(CREATE_LINK "loop-b.xml" "${WORK}/loop-a.xml" SYMBOLIC)
file(CREATE_LINK "loop-a.xml" "${WORK}/loop-b.xml" SYMBOLIC)
expect_run(1 "" set "${WORK}/loop-a.xml" K N V)
expect_run(2 "" get "${WORK}/loop-a.xml" K N)
if(NOT IS_SYMLINK "${WORK}/loop-a.xml" OR NOT IS_DIRECTORY "${WORK}/blocked.xml")
  message(FATAL_ERROR "a refused set replaced what it was given")
endif()

# A file name without a folder is found in the working folder.
file(MAKE_DIRECTORY "${WORK}/here")
set(RUN_FOLDER "${WORK}/here")
expect_run(0 "" set u.xml K N bare)
expect_run(0 "bare\n" get u.xml K N)
unset(RUN_FOLDER)
if(NOT EXISTS "${WORK}/here/u.xml")
  message(FATAL_ERROR "set u.xml did not write u.xml in the working folder")
endif()

# Key paths of more than 1000 segments are refused; 1000 are written.
string(REPEAT "K\\" 999 deep)
string(APPEND deep "K")
expect_run(0 "" set "${WORK}/deep.xml" "${deep}" N V)
expect_run(2 "" set "${WORK}/deep.xml" "K\\${deep}" N V)
expect_run(0 "V\n" get "${WORK}/deep.xml" "${deep}" N)

# A file that the reader stops in before its end ("<!---->") is kept as .bak before the first set
# cuts it; the set succeeds.
set(cut_original "<A v=\"1\"/><!----><B v=\"2\"/>")
file(WRITE "${WORK}/cut.xml" "${cut_original}")
expect_run(0 "" set "${WORK}/cut.xml" A v 3)
file(READ "${WORK}/cut.xml.bak" kept)
if(NOT kept STREQUAL cut_original)
  message(FATAL_ERROR "the original was not kept beside the cut file: [${kept}]")
endif()

# Wrong arguments.
expect_run(2 "" get "${file}" ConvertFile)
expect_run(2 "" set "${file}" ConvertFile Source)
expect_run(2 "" values "${file}")
expect_run(2 "" keys)
