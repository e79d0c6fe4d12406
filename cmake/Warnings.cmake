# Project-wide warning set; every target of ours links trialdesk_warnings.
add_library(trialdesk_warnings INTERFACE)
target_compile_options(trialdesk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(TRIALDESK_WERROR)
  target_compile_options(trialdesk_warnings INTERFACE -Werror)
endif()
