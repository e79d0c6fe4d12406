// What the fake converter was asked, and how it answers; shared by the fake library and the tests.
#pragma once

#include <string>
#include <vector>

namespace td::test {

struct TFakeTabulonState {
  std::vector<std::u16string> Calls;  // one line per operation: its name and its arguments
  std::u16string ErrorText;           // what GetErrorText answers
  bool ConvertStreamGivesNoStream = false;
  long long InputPosition = -1;  // where the input stream stood when ConvertStream was called
  int LiveInstances = 0;
};

// The library's export that hands out its state.
using TFakeTabulonStateFunction = TFakeTabulonState* (*)();

}  // namespace td::test
