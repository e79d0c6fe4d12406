#include "trialdesk/app/StreamFiles.h"

#include <memory>
#include <string>
#include <vector>

#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/platform/Files.h"

namespace td {

namespace {

constexpr int64_t kBlockSize = 1 << 20;

// The whole content of a stream, read from its start in blocks.
std::string ReadAll(TStream& source) {
  source.Seek(0, TSeekOrigin::soBeginning);
  const int64_t size = source.GetSize();
  std::string content;
  content.reserve(static_cast<size_t>(size > 0 ? size : 0));
  std::vector<char> block(static_cast<size_t>(kBlockSize));
  for (int64_t left = size; left > 0;) {
    const int64_t read = source.Read(block.data(), left < kBlockSize ? left : kBlockSize);
    // A stream that ends before its size would leave a truncated file reported as written.
    if (read <= 0) throw EReadError("Stream read error");
    content.append(block.data(), static_cast<size_t>(read));
    left -= read;
  }
  return content;
}

}  // namespace

TComPtr<IStream> LoadFileToStream(std::u16string_view fileName) {
  auto memory = std::make_unique<TMemoryStream>(ReadWholeFile(fileName));
  memory->Seek(0, TSeekOrigin::soEnd);
  return MakeComObject<TStreamAdapter>(std::move(memory));
}

void SaveStreamToFile(IStream* stream, std::u16string_view fileName) {
  TOleStream source{TComPtr<IStream>(stream)};
  ReplaceFileAtomically(fileName, ReadAll(source));
}

}  // namespace td
