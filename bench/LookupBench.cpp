// Lookup, attribute, typed-value, copy and merge costs of the node tree, each measured beside the
// equivalent pugixml operation in the same run; the summary prints our time over pugixml's (below 1 we
// are faster). For steadier ratios on a shared machine:
//   lookup_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "bench/SteadyHeap.h"
#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/xml/xXML.h"

namespace {

using namespace td;

constexpr int kWideChildren = 10'000;

// <root><item0 id="0"/>...<item9999 id="9999"/></root>
std::string WideDocument() {
  std::string xml = "<root>";
  for (int i = 0; i < kWideChildren; ++i)
    xml += "<item" + std::to_string(i) + " id=\"" + std::to_string(i) + "\"/>";
  return xml + "</root>";
}

// About 50 MB: 400 sections of 1,250 records with a few attributes and some text each.
std::string LargeDocument() {
  std::string xml = "<doc>";
  for (int s = 0; s < 400; ++s) {
    xml += "<section" + std::to_string(s) + ">";
    for (int r = 0; r < 1250; ++r)
      xml += "<record" + std::to_string(r) + " Name=\"r" + std::to_string(r) +
             "\" kind=\"plain\" size=\"12345\">some text of a record, long enough</record" +
             std::to_string(r) + ">";
    xml += "</section" + std::to_string(s) + ">";
  }
  return xml + "</doc>";
}

// 100 sections of 100 records: a subtree of about 10,000 nodes for copying and merging.
std::string SubtreeDocument() {
  std::string xml = "<tree>";
  for (int s = 0; s < 100; ++s) {
    xml += "<section Name=\"s" + std::to_string(s) + "\">";
    for (int r = 0; r < 100; ++r) xml += "<record Name=\"r" + std::to_string(r) + "\" v=\"1\">text</record>";
    xml += "</section>";
  }
  return xml + "</tree>";
}

struct Documents {
  TxmlNodePtr wide, large, subtree;
  pugi::xml_document pugiWide, pugiLarge, pugiSubtree;
  Documents() {
    SetFormatSettings(FormatSettingsForLocale("en_US"));
    const auto load = [](const std::string& xml, pugi::xml_document& peer) {
      peer.load_buffer(xml.data(), xml.size());
      TxmlParser parser;
      parser.LoadFromBuffer(xml);
      return parser.TakeRoot();
    };
    wide = load(WideDocument(), pugiWide);
    large = load(LargeDocument(), pugiLarge);
    subtree = load(SubtreeDocument(), pugiSubtree);
  }
};

Documents& Docs() {
  static Documents documents;
  return documents;
}

TxmlNode& WideRoot() {
  return *Docs().wide->GetNodes(0);
}
pugi::xml_node PugiWideRoot() {
  return Docs().pugiWide.child("root");
}

// ---- Child by name among 10,000 ----

void Ours_ChildByName(benchmark::State& state) {
  TxmlNode& root = WideRoot();
  for (auto _ : state) benchmark::DoNotOptimize(root.Find("item9999"));
}
void Pugi_ChildByName(benchmark::State& state) {
  const pugi::xml_node root = PugiWideRoot();
  for (auto _ : state) benchmark::DoNotOptimize(root.child("item9999"));
}

// The same lookup where the locale's collation must decide (Turkish tailors the ASCII letter i):
// shows what the plain-ASCII fast path saves.
void Ours_ChildByNameCollated(benchmark::State& state) {
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings(FormatSettingsForLocale("tr_TR"));
  TxmlNode& root = WideRoot();
  for (auto _ : state) benchmark::DoNotOptimize(root.Find("item9999"));
  SetFormatSettings(saved);
}

// ---- Paths in a 50 MB document ----

void Ours_PathLookup(benchmark::State& state) {
  TxmlNode& root = *Docs().large;
  for (auto _ : state) benchmark::DoNotOptimize(root.GetNode("doc\\section399\\record1249", false));
}
void Pugi_PathLookup(benchmark::State& state) {
  const pugi::xml_node root = Docs().pugiLarge.root();
  for (auto _ : state) benchmark::DoNotOptimize(root.first_element_by_path("doc/section399/record1249"));
}

// ---- Attributes ----

TxmlNode& AttributeNode() {
  static TxmlNode& node = []() -> TxmlNode& {
    TxmlNode& n = *WideRoot().Add("attrs");
    for (int i = 0; i < 10; ++i) n.SetValues("attr" + std::to_string(i), u"12345");
    n.SetValues("real", u"2.5");
    n.SetValues("flag", u"true");
    return n;
  }();
  return node;
}
pugi::xml_node PugiAttributeNode() {
  static pugi::xml_node node = [] {
    pugi::xml_node n = PugiWideRoot().append_child("attrs");
    for (int i = 0; i < 10; ++i) n.append_attribute(("attr" + std::to_string(i)).c_str()) = "12345";
    n.append_attribute("real") = "2.5";
    n.append_attribute("flag") = "true";
    return n;
  }();
  return node;
}

void Ours_AttributeRead(benchmark::State& state) {
  TxmlNode& node = AttributeNode();
  for (auto _ : state) benchmark::DoNotOptimize(node.GetValues("attr9"));
}
void Pugi_AttributeRead(benchmark::State& state) {
  const pugi::xml_node node = PugiAttributeNode();
  // Copied into a string, as our read hands out its own copy.
  for (auto _ : state) benchmark::DoNotOptimize(std::string(node.attribute("attr9").value()));
}

void Ours_AttributeWrite(benchmark::State& state) {
  TxmlNode& node = AttributeNode();
  for (auto _ : state) node.SetValues("attr9", u"54321");
}
void Pugi_AttributeWrite(benchmark::State& state) {
  const pugi::xml_node node = PugiAttributeNode();
  for (auto _ : state) node.attribute("attr9").set_value("54321");
}

// ---- Typed reads ----

void Ours_TypedReads(benchmark::State& state) {
  TxmlNode& node = AttributeNode();
  for (auto _ : state) {
    benchmark::DoNotOptimize(node.GetValueInt("attr9"));
    benchmark::DoNotOptimize(node.GetValueDouble("real"));
    benchmark::DoNotOptimize(node.GetValueBool("flag"));
  }
}
void Pugi_TypedReads(benchmark::State& state) {
  const pugi::xml_node node = PugiAttributeNode();
  for (auto _ : state) {
    benchmark::DoNotOptimize(node.attribute("attr9").as_int());
    benchmark::DoNotOptimize(node.attribute("real").as_double());
    benchmark::DoNotOptimize(node.attribute("flag").as_bool());
  }
}

// ---- Copying and merging a subtree of 10,000 nodes ----

// Finds target's child with child's name and "Name" attribute (absent reads as empty), as CopyNode
// and Merge match.
pugi::xml_node PugiCounterpart(pugi::xml_node target, pugi::xml_node child) {
  const char* wanted = child.attribute("Name").value();
  for (pugi::xml_node candidate = target.child(child.name()); candidate;
       candidate = candidate.next_sibling(child.name()))
    if (std::strcmp(candidate.attribute("Name").value(), wanted) == 0) return candidate;
  return {};
}

// CopyNode written over pugixml: a copy lands on its counterpart when there is one.
void PugiCopyNode(pugi::xml_node target, pugi::xml_node source) {
  pugi::xml_node copy = PugiCounterpart(target, source);
  if (!copy) copy = target.append_child(source.name());
  for (const pugi::xml_attribute attribute : source.attributes()) {
    pugi::xml_attribute existing = copy.attribute(attribute.name());
    (existing ? existing : copy.append_attribute(attribute.name())).set_value(attribute.value());
  }
  copy.text().set(source.text().get());
  for (const pugi::xml_node child : source.children())
    if (child.type() == pugi::node_element) PugiCopyNode(copy, child);
}

// Merge written over pugixml: children without counterpart move over, the others merge.
void PugiMerge(pugi::xml_node target, pugi::xml_node source) {
  for (pugi::xml_node child = source.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    if (const pugi::xml_node match = PugiCounterpart(target, child))
      PugiMerge(match, child);
    else
      target.append_move(child);
    child = next;
  }
}

// Copying with merging, as CopyNode does.
void Ours_CopySubtree(benchmark::State& state) {
  TxmlNode& source = *Docs().subtree->GetNodes(0);
  for (auto _ : state) {
    auto target = TxmlNode::NewRoot();
    target->CopyNode(&source, true);
    benchmark::DoNotOptimize(target->Count());
  }
}
void Pugi_CopySubtree(benchmark::State& state) {
  const pugi::xml_node source = Docs().pugiSubtree.child("tree");
  for (auto _ : state) {
    pugi::xml_document target;
    PugiCopyNode(target, source);
  }
}

// A plain deep copy (Assign copies without looking for counterparts).
void Ours_PlainCopySubtree(benchmark::State& state) {
  TxmlNode& source = *Docs().subtree->GetNodes(0);
  for (auto _ : state) {
    auto target = TxmlNode::NewRoot();
    target->Assign(&source);
    benchmark::DoNotOptimize(target->Count());
  }
}
void Pugi_PlainCopySubtree(benchmark::State& state) {
  const pugi::xml_node source = Docs().pugiSubtree.child("tree");
  for (auto _ : state) {
    pugi::xml_document target;
    benchmark::DoNotOptimize(target.append_copy(source));
  }
}

// Merging a tree whose every node has a counterpart: the full matching walk, and repeatable.
void Ours_MergeSubtree(benchmark::State& state) {
  auto target = TxmlNode::NewRoot();
  target->CopyNode(Docs().subtree.get(), false);
  TxmlNode& source = *Docs().subtree;
  for (auto _ : state) target->Merge(&source, "Name");
  if (source.GetNodes(0)->Count() != 100) state.SkipWithError("the source lost nodes");
}
void Pugi_MergeSubtree(benchmark::State& state) {
  pugi::xml_document target;
  target.append_copy(Docs().pugiSubtree.child("tree"));
  for (auto _ : state) PugiMerge(target, Docs().pugiSubtree);
  if (std::distance(Docs().pugiSubtree.child("tree").begin(), Docs().pugiSubtree.child("tree").end()) != 100)
    state.SkipWithError("the source lost nodes");
}

BENCHMARK(Ours_ChildByName);
BENCHMARK(Pugi_ChildByName);
BENCHMARK(Ours_ChildByNameCollated);
BENCHMARK(Ours_PathLookup);
BENCHMARK(Pugi_PathLookup);
BENCHMARK(Ours_AttributeRead);
BENCHMARK(Pugi_AttributeRead);
BENCHMARK(Ours_AttributeWrite);
BENCHMARK(Pugi_AttributeWrite);
BENCHMARK(Ours_TypedReads);
BENCHMARK(Pugi_TypedReads);
BENCHMARK(Ours_CopySubtree)->Unit(benchmark::kMillisecond);
BENCHMARK(Pugi_CopySubtree)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PlainCopySubtree)->Unit(benchmark::kMillisecond);
BENCHMARK(Pugi_PlainCopySubtree)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_MergeSubtree)->Unit(benchmark::kMillisecond);
BENCHMARK(Pugi_MergeSubtree)->Unit(benchmark::kMillisecond);

// Collects the time per iteration of every run for the ratio summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With --benchmark_repetitions, the median of the repetitions stands for the operation.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        FMedians.insert_or_assign(name, seconds);
      else if (run.run_type == Run::RT_Iteration && !FMedians.count(name))
        FTimes[name] = seconds;
    }
    for (const auto& [name, seconds] : FMedians) FTimes[name] = seconds;
  }
  void PrintRatios() const {
    std::printf("\n%-28s %14s %14s %8s\n", "operation", "ours (ns)", "pugixml (ns)", "ratio");
    for (const auto& [name, time] : FTimes) {
      if (name.rfind("Ours_", 0) != 0) continue;
      const std::string operation = name.substr(5);
      const auto peer = FTimes.find("Pugi_" + operation);
      if (peer == FTimes.end()) continue;
      std::printf("%-28s %14.1f %14.1f %8.2f\n", operation.c_str(), time * 1e9, peer->second * 1e9,
                  time / peer->second);
    }
    const auto fast = FTimes.find("Ours_ChildByName");
    const auto collated = FTimes.find("Ours_ChildByNameCollated");
    if (fast != FTimes.end() && collated != FTimes.end())
      std::printf("\nchild by name, collator-decided over fast path: %.2f\n",
                  collated->second / fast->second);
  }

 private:
  // CPU seconds per iteration (steadier than wall time on a shared machine).
  std::map<std::string, double> FTimes;
  std::map<std::string, double> FMedians;
};

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  Docs();  // builds the documents before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
