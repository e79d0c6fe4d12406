# ASan+UBSan for the whole build when TRIALDESK_SANITIZE is on; every undefined
# behaviour report aborts so that CTest sees it as a failure.
if(TRIALDESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
