# Drives xmltool as a user would: dump, resave, resave again, and the errors for bad arguments.
# Expects -DXMLTOOL=<program> -DWORK=<scratch folder> -DFIXTURES=<folder of fixtures>.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

include("${CMAKE_CURRENT_LIST_DIR}/XmltoolTestHelpers.cmake")

# Runs xmltool and expects exit code 2 with exactly one line on stderr starting with `prefix`.
function(expect_error what prefix)
  run(result out err ${ARGN})
  expect("${what}: exit code" "2" "${result}")
  string(REGEX MATCHALL "\n" line_ends "${err}")
  list(LENGTH line_ends lines)
  expect("${what}: lines on stderr (${err})" "1" "${lines}")
  string(FIND "${err}" "${prefix}" at)
  expect("${what}: stderr starts with \"${prefix}\" (${err})" "0" "${at}")
endfunction()

set(sample "${FIXTURES}/sample.xml")

# The tree as read: raw values (a tab escaped as \x09, references unresolved), an unclosed element.
run(result out err dump "${sample}")
expect("dump: exit code" "0" "${result}")
expect("dump" [[
0 element name="Root" valid=1 value=""
1 element name="Settings" valid=1 value=""
2 element name="Item" valid=1 value="" attr:"Name"="a&amp;b" attr:"Flag"=""
2 element name="Caption" valid=1 value="  x &lt; y\x09"
2 comment name="" valid=1 value=" note "
2 element name="Open" valid=0 value=""
]] "${out}")

# Prepared: references resolved, texts and values trimmed.
run(result out err dump --prepared "${sample}")
expect("dump --prepared: exit code" "0" "${result}")
expect("dump --prepared" [[
0 element name="Root" valid=1 value=""
1 element name="Settings" valid=1 value=""
2 element name="Item" valid=1 value="" attr:"Name"="a&b" attr:"Flag"=""
2 element name="Caption" valid=1 value="x < y"
2 comment name="" valid=1 value="note"
2 element name="Open" valid=0 value=""
]] "${out}")

# Resave: the standard file form, CR LF after every line; a second resave gives the same bytes.
run(result out err resave "${sample}" "${WORK}/once.xml")
expect("resave: exit code (${err})" "0" "${result}")
string(ASCII 13 CR)
set(expected "")
# One line per call: the lines hold semicolons, which a CMake list would split.
foreach(line_number RANGE 1 8)
  if(line_number EQUAL 1)
    set(line [[<?xml version="1.0"?>]])
  elseif(line_number EQUAL 2)
    set(line "<!-- created by Zantrel XML package -->")
  elseif(line_number EQUAL 3)
    set(line "  <Settings>")
  elseif(line_number EQUAL 4)
    set(line [[    <Item Name="a&amp;b" />]])
  elseif(line_number EQUAL 5)
    set(line "    <Caption>x &lt; y</Caption>")
  elseif(line_number EQUAL 6)
    set(line "    <!--note-->")
  elseif(line_number EQUAL 7)
    set(line "    <Open />")
  else()
    set(line "  </Settings>")
  endif()
  string(APPEND expected "${line}${CR}\n")
endforeach()
file(READ "${WORK}/once.xml" once_hex HEX)
string(HEX "${expected}" expected_hex)
expect("resaved file (as hex)" "${expected_hex}" "${once_hex}")

run(result out err resave "${WORK}/once.xml" "${WORK}/twice.xml")
expect("second resave: exit code (${err})" "0" "${result}")
file(READ "${WORK}/twice.xml" twice_hex HEX)
expect("second resave gives the same bytes" "${once_hex}" "${twice_hex}")

# Bad arguments and missing files.
expect_error("no arguments" "usage: xmltool")
expect_error("unknown command" "usage: xmltool" frobnicate "${sample}")
expect_error("dump without a file" "usage: xmltool" dump)
expect_error("resave without an output" "usage: xmltool" resave "${sample}")
expect_error("dump of a missing file" "xmltool: Cannot open file" dump "${WORK}/missing.xml")
expect_error("resave of a missing file" "xmltool: Cannot open file" resave "${WORK}/missing.xml" "${WORK}/out.xml")
if(EXISTS "${WORK}/out.xml")
  message(FATAL_ERROR "resave of a missing file created its output")
endif()
