// libFuzzer entry point for the XML reader and writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/XmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  td::fuzz::XmlRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
