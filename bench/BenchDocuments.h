// The generated documents the benchmarks read and write: well-formed, ASCII-only XML that every
// library compared accepts, laid out the way the library's own writer lays out its files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct BenchDocument {
  std::string_view name;
  std::string_view purpose;
};

// The documents, in the order they are reported.
const std::vector<BenchDocument>& BenchDocuments();

// The text of a document, generated on first use and kept for the rest of the run.
const std::string& DocumentText(std::string_view name);

}  // namespace bench
