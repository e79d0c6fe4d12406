# Project-wide warning set; every target of ours links trialdesk_warnings.
add_library(trialdesk_warnings INTERFACE)
target_compile_options(trialdesk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string copies at -O3 (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(trialdesk_warnings INTERFACE -Wno-restrict)
endif()
# The system's COM interfaces on Windows declare no destructor (objects are released, never deleted
# through an interface), so every interface of ours derived from them would be reported.
if(WIN32)
  target_compile_options(trialdesk_warnings INTERFACE -Wno-non-virtual-dtor)
endif()
if(TRIALDESK_WERROR)
  target_compile_options(trialdesk_warnings INTERFACE -Werror)
endif()
# The installed libraries link it as $<BUILD_INTERFACE:trialdesk_warnings>: a static library's private
# links are part of its exported interface, and the warnings are ours, not its users'.
