// What the fake converter was asked, and how it answers; shared by the fake library and the tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace td::test {

struct TFakeTabulonState {
  std::vector<std::u16string> Calls;  // one line per operation: its name and its arguments
  std::u16string ErrorText;           // what GetErrorText answers
  bool ConvertStreamGivesNoStream = false;
  long long InputPosition = -1;  // where the input stream stood when ConvertStream was called
  int LiveInstances = 0;
  // How long Convert and ConvertStream take; when 0, TRIALDESK_FAKE_DELAY_MS in the environment.
  int DelayMs = 0;
  // Called inside Convert and ConvertStream, before the delay: lets a test look at the program
  // while it waits for the converter.
  std::function<void()> DuringConversion;
  // The objects of a stream conversion as they go: "converter", then "output stream" followed by
  // whether the input stream had already been released by then.
  std::vector<std::u16string> Releases;
};

// The library's export that hands out its state.
using TFakeTabulonStateFunction = TFakeTabulonState* (*)();

}  // namespace td::test
