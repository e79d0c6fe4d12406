# ASan+UBSan for the whole build when TRIALDESK_SANITIZE is on; every undefined
# behaviour report aborts so that CTest sees it as a failure.
if(TRIALDESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing builds instrument every library for coverage, so that the harnesses see into the code they
# drive; each harness links the fuzzer runtime itself with -fsanitize=fuzzer.
if(TRIALDESK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
