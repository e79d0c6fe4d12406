# The API reference: `cmake --build <build> --target docs` writes HTML to <build>/docs/html from the
# public headers and the pages in docs/api. Any Doxygen warning fails the target. The target exists only
# where Doxygen and Python 3 (for the comment filter) are found, and is never part of `all`.
find_package(Doxygen QUIET)
find_package(Python3 QUIET COMPONENTS Interpreter)
if(NOT DOXYGEN_FOUND OR NOT Python3_Interpreter_FOUND)
  message(STATUS "API documentation: no docs target (needs Doxygen and Python 3)")
  return()
endif()

set(TRIALDESK_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(docs/api/Doxyfile.in ${TRIALDESK_DOCS_OUTPUT}/Doxyfile @ONLY)

add_custom_target(docs
  COMMAND Doxygen::doxygen ${TRIALDESK_DOCS_OUTPUT}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API documentation in ${TRIALDESK_DOCS_OUTPUT}/html"
  VERBATIM)
