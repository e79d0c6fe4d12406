// The generated documents the benchmarks read and write: well-formed, ASCII-only XML that every
// library compared accepts, laid out the way the library's own writer lays out its files; and a few
// hostile shapes of entity references, at two sizes each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct BenchDocument {
  std::string_view name;
  std::string_view purpose;
  // Not well-formed: a shape of text that entity decoding must get through in linear time. Measured
  // for parsing and preparing only.
  bool entityShape = false;
};

// The documents, in the order they are reported.
const std::vector<BenchDocument>& BenchDocuments();

// The text of a document, generated on first use and kept for the rest of the run.
const std::string& DocumentText(std::string_view name);

}  // namespace bench
