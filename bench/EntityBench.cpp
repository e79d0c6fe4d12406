// EncodeEntities on short and long texts, narrow and wide: texts mostly plain with a reference here and
// there, as attribute values and element texts are, and one made of references only.
#include <benchmark/benchmark.h>

#include <string>

#include "trialdesk/xml/xXML.h"

namespace {

// A text of `length` characters with a reference every `spacing` of them.
std::string Text(size_t length, size_t spacing) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text += (i + 1) % spacing == 0 ? "&<>\""[i % 4] : static_cast<char>('a' + i % 26);
  return text;
}

void Narrow(benchmark::State& state) {
  const std::string text = Text(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(td::EncodeEntities8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Wide(benchmark::State& state) {
  const std::string narrow = Text(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  const std::u16string text(narrow.begin(), narrow.end());
  for (auto _ : state) benchmark::DoNotOptimize(td::EncodeEntities(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

// {length, one reference every so many characters}
void Shapes(benchmark::internal::Benchmark* b) {
  for (const auto& [length, spacing] : {std::pair{12, 6}, {12, 100}, {40, 20}, {4096, 64}, {4096, 1}})
    b->Args({length, spacing});
}

BENCHMARK(Narrow)->Apply(Shapes);
BENCHMARK(Wide)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
