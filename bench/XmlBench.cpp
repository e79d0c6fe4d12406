// Reader and writer throughput and peak heap use of the library against pugixml, tinyxml2 and libxml2,
// measured in the same run on the same generated documents.
//
//   parse/<document>/<library>           bytes of the document per second, building the library's tree
//                                        from a buffer in memory (destroying it is not timed); the
//                                        counter peak_bytes is the highest heap use while parsing and
//                                        holding the tree, above the use before it
//   parse_prepared/<document>/trialdesk  the same plus preparing every node (resolving entities and
//                                        trimming), which the other libraries do while parsing
//   scan/<document>/memchr               bytes per second of finding every "<" with memchr: the
//                                        bandwidth limit of any reader on that document
//   write/<document>/<library>           bytes of the source document per second, serialising the
//                                        parsed tree with the library's default indented writer into a
//                                        fresh buffer in memory
//
// Throughput is counted in bytes of the source document for parse and write alike, so the ratio of two
// libraries' throughputs is the inverse ratio of their times on the same tree.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/BenchDocuments.h"
#include "bench/SteadyHeap.h"
#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/xml/xXML.h"

namespace bench {

namespace {

struct Trialdesk {
  static constexpr const char* kName = "trialdesk";
  using Tree = td::TxmlNodePtr;

  static Tree Parse(const std::string& text) {
    td::TxmlParser parser;
    parser.LoadFromBuffer(text);
    return parser.TakeRoot();
  }
  static size_t Write(const Tree& tree) {
    td::TMemoryStream stream;
    tree->SaveToStream(stream, {}, td::kStandardWriteOptions);
    return stream.Data().size();
  }
};

struct Pugixml {
  static constexpr const char* kName = "pugixml";
  using Tree = std::unique_ptr<pugi::xml_document>;

  class StringWriter : public pugi::xml_writer {
   public:
    void write(const void* data, size_t size) override { FOut.append(static_cast<const char*>(data), size); }
    size_t Size() const { return FOut.size(); }

   private:
    std::string FOut;
  };

  static Tree Parse(const std::string& text) {
    auto doc = std::make_unique<pugi::xml_document>();
    // Comments are kept, as the other three libraries keep them.
    if (!doc->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments))
      return nullptr;
    return doc;
  }
  static size_t Write(const Tree& tree) {
    StringWriter writer;
    tree->save(writer);
    return writer.Size();
  }
};

struct Tinyxml2 {
  static constexpr const char* kName = "tinyxml2";
  using Tree = std::unique_ptr<tinyxml2::XMLDocument>;

  static Tree Parse(const std::string& text) {
    auto doc = std::make_unique<tinyxml2::XMLDocument>();
    if (doc->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    return doc;
  }
  static size_t Write(const Tree& tree) {
    tinyxml2::XMLPrinter printer;  // prints into its own buffer in memory
    tree->Print(&printer);
    return static_cast<size_t>(printer.CStrSize());
  }
};

struct Libxml2 {
  static constexpr const char* kName = "libxml2";
  struct FreeDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  using Tree = std::unique_ptr<xmlDoc, FreeDoc>;

  static Tree Parse(const std::string& text) {
    // HUGE lifts the size limits on text nodes that the 50 MiB document would otherwise hit.
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    return Tree(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kOptions));
  }
  static size_t Write(const Tree& tree) {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(tree.get(), &bytes, &size, 1);
    xmlFree(bytes);
    return static_cast<size_t>(size);
  }
};

// Prepares every node of our tree in document order, as a reader of all its values goes through it,
// without recursion.
void PrepareAll(td::TxmlNode& root) {
  std::vector<td::TxmlNode*> pending{&root};
  while (!pending.empty()) {
    td::TxmlNode* node = pending.back();
    pending.pop_back();
    node->Prepare();
    const auto children = node->Children();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void SetDocumentBytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}

template <typename Lib, bool kPrepare = false>
void Parse(benchmark::State& state, const std::string& text) {
  {
    const HeapPeak peak;
    const typename Lib::Tree tree = Lib::Parse(text);
    if (!tree) {
      state.SkipWithError("the library rejects this document (depth limit)");
      return;
    }
    if constexpr (kPrepare) PrepareAll(*tree);
    state.counters["peak_bytes"] = static_cast<double>(peak.Bytes());
  }
  for (auto _ : state) {
    typename Lib::Tree tree = Lib::Parse(text);
    if constexpr (kPrepare) PrepareAll(*tree);
    benchmark::DoNotOptimize(tree.get());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  SetDocumentBytes(state, text);
}

template <typename Lib>
void Write(benchmark::State& state, const std::string& text) {
  const typename Lib::Tree tree = Lib::Parse(text);
  if (!tree) {
    state.SkipWithError("the library rejects this document (depth limit)");
    return;
  }
  // The first write prepares our nodes once; every later write sees prepared nodes, as the trees of
  // the other libraries are resolved at parse time.
  size_t written = Lib::Write(tree);
  for (auto _ : state) {
    written = Lib::Write(tree);
    benchmark::DoNotOptimize(written);
  }
  SetDocumentBytes(state, text);
  state.counters["output_bytes"] = static_cast<double>(written);
}

// Documents are generated when a benchmark that reads them first runs, so that a filtered run makes
// only the documents it needs.
template <typename Lib>
void RegisterLibrary(std::string_view document) {
  const std::string suffix = std::string(document) + "/" + Lib::kName;
  benchmark::RegisterBenchmark(("parse/" + suffix).c_str(), [document](benchmark::State& state) {
    Parse<Lib>(state, DocumentText(document));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("write/" + suffix).c_str(), [document](benchmark::State& state) {
    Write<Lib>(state, DocumentText(document));
  })->Unit(benchmark::kMillisecond);
}

// The bandwidth limit of any reader: finding every "<" of the document with memchr.
void ScanStops(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    size_t stops = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
      ++stops;
      ++p;
    }
    benchmark::DoNotOptimize(stops);
  }
  SetDocumentBytes(state, text);
}

void RegisterAll() {
  for (const BenchDocument& document : BenchDocuments()) {
    const std::string_view name = document.name;
    benchmark::RegisterBenchmark(
        ("parse_prepared/" + std::string(name) + "/trialdesk").c_str(),
        [name](benchmark::State& state) { Parse<Trialdesk, true>(state, DocumentText(name)); })
        ->Unit(benchmark::kMillisecond);
    if (document.entityShape) continue;
    RegisterLibrary<Trialdesk>(name);
    benchmark::RegisterBenchmark(("scan/" + std::string(name) + "/memchr").c_str(),
                                 [name](benchmark::State& state) { ScanStops(state, DocumentText(name)); })
        ->Unit(benchmark::kMillisecond);
    RegisterLibrary<Pugixml>(name);
    RegisterLibrary<Tinyxml2>(name);
    RegisterLibrary<Libxml2>(name);
  }
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  // A fixed code page and locale, whatever the machine's: windows-1252 converts byte for byte.
  td::SetFormatSettings(td::FormatSettingsForLocale("en_US"));
  bench::KeepFreedMemory();
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
