# The type library reader's harness: a libFuzzer target when fuzzing is on, and in every build with tests
# a replay of the kept inputs under fuzz/corpus/typelib as a CTest labelled fuzz.
if(TRIALDESK_FUZZ)
  add_executable(typelib_fuzzer ${CMAKE_CURRENT_LIST_DIR}/typelib_fuzzer.cpp)
  target_compile_options(typelib_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(typelib_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(typelib_fuzzer PRIVATE td_com trialdesk_warnings)
endif()

if(TRIALDESK_TESTS)
  add_executable(typelib_replay ${CMAKE_CURRENT_LIST_DIR}/typelib_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/typelib_replay.cpp)
  target_link_libraries(typelib_replay PRIVATE td_com trialdesk_warnings)
  add_test(NAME typelib_corpus_replay COMMAND typelib_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/typelib)
  set_tests_properties(typelib_corpus_replay PROPERTIES LABELS fuzz)
endif()
