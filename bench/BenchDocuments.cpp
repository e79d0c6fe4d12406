#include "bench/BenchDocuments.h"

#include <cstdint>
#include <map>
#include <stdexcept>

namespace bench {

namespace {

constexpr size_t kMiB = 1024 * 1024;

// A fixed-seed generator, so that every run measures the same bytes.
class Random {
 public:
  uint32_t Next(uint32_t bound) {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(FState >> 33) % bound;
  }

 private:
  uint64_t FState = 0x2545F4914F6CDD1DULL;
};

class DocumentBuilder {
 public:
  DocumentBuilder() { FText = "<?xml version=\"1.0\"?>\r\n<!-- created by Zantrel XML package -->\r\n"; }
  void Line(int level, std::string_view text) {
    FText.append(static_cast<size_t>(2 * level), ' ');
    FText += text;
    FText += "\r\n";
  }
  size_t Size() const { return FText.size(); }
  std::string Take() { return std::move(FText); }

 private:
  std::string FText;
};

const char* const kWords[] = {"Window", "Left",    "Top",   "Width",   "Height",  "Recent",
                              "Files",  "Caption", "Tools", "Options", "Printer", "Layout",
                              "Grid",   "Column",  "Font",  "Colour"};

std::string Words(Random& random, int count, char separator) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += kWords[random.Next(16)];
  }
  return out;
}

// Sections of settings items, captions with entity references, and comments, as a settings file holds.
std::string SettingsDocument(size_t targetSize) {
  Random random;
  DocumentBuilder doc;
  doc.Line(1, "<Settings>");
  for (int section = 0; doc.Size() < targetSize; ++section) {
    doc.Line(2, "<!-- " + Words(random, 3, ' ') + " -->");
    doc.Line(2, "<Section Name=\"" + Words(random, 2, '.') + std::to_string(section) + "\" >");
    const int items = 8 + static_cast<int>(random.Next(16));
    for (int item = 0; item < items; ++item) {
      switch (random.Next(4)) {
        case 0:
          doc.Line(3, "<Caption>" + Words(random, 3, ' ') + " &amp; " + Words(random, 2, ' ') + "</Caption>");
          break;
        case 1:
          doc.Line(3, "<Path>C:\\Program Files\\" + Words(random, 2, '\\') + ".xml</Path>");
          break;
        default:
          doc.Line(3, "<Item Name=\"" + Words(random, 2, '.') + "\" Value=\"" +
                          std::to_string(random.Next(100000)) + "\" Type=\"int\" />");
      }
    }
    doc.Line(2, "</Section>");
  }
  doc.Line(1, "</Settings>");
  return doc.Take();
}

// Records of sixteen attributes each, short and long values, some with references.
std::string AttributeDocument(size_t targetSize) {
  Random random;
  DocumentBuilder doc;
  doc.Line(1, "<Table>");
  for (int row = 0; doc.Size() < targetSize; ++row) {
    std::string line = "<Record id=\"" + std::to_string(row) + "\"";
    for (int column = 0; column < 15; ++column) {
      line += " c" + std::to_string(column) + "=\"";
      line += random.Next(5) == 0
                  ? Words(random, 1 + static_cast<int>(random.Next(6)), ' ') + " &quot;x&quot;"
                  : std::to_string(random.Next(1000000));
      line += '"';
    }
    doc.Line(2, line + " />");
  }
  doc.Line(1, "</Table>");
  return doc.Take();
}

// Chains of elements nested 90 deep (within every compared library's depth limit), indented.
std::string NestedDocument(size_t targetSize) {
  constexpr int kDepth = 90;
  DocumentBuilder doc;
  doc.Line(1, "<Tree>");
  for (int chain = 0; doc.Size() < targetSize; ++chain) {
    for (int level = 0; level < kDepth; ++level)
      doc.Line(2 + level, "<Level n=\"" + std::to_string(level) + "\" >");
    doc.Line(2 + kDepth, "<Leaf>chain " + std::to_string(chain) + "</Leaf>");
    for (int level = kDepth - 1; level >= 0; --level) doc.Line(2 + level, "</Level>");
  }
  doc.Line(1, "</Tree>");
  return doc.Take();
}

// One chain of elements 5000 deep (the writers indent every level, so output grows with the square of the
// depth), without indentation: beyond the depth limits of tinyxml2 and libxml2, which are then reported as
// skipped.
std::string DeepDocument() {
  constexpr int kDepth = 5000;
  std::string text = "<?xml version=\"1.0\"?>\r\n";
  for (int level = 0; level < kDepth; ++level) text += "<e d=\"" + std::to_string(level) + "\">\r\n";
  text += "<leaf>x &lt; y</leaf>\r\n";
  for (int level = 0; level < kDepth; ++level) text += "</e>\r\n";
  return text;
}

// One element whose text repeats a shape that entity decoding once took quadratic time over (references
// without ";", runs of "&", numbers too large to be a character), so that the cost per byte shows.
std::string EntityShapeDocument(std::string_view shape, size_t targetSize) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<Value>";
  while (text.size() < targetSize) text += shape;
  return text + "</Value>\r\n";
}

const std::string kHugeNumber = "&#" + std::string(1000, '9') + " ";

std::string Generate(std::string_view name) {
  if (name == "nosemicolon_1MB") return EntityShapeDocument("&#200", 1 * kMiB);
  if (name == "nosemicolon_8MB") return EntityShapeDocument("&#200", 8 * kMiB);
  if (name == "ampersands_1MB") return EntityShapeDocument("&&&&&&&&&&&&&&&x", 1 * kMiB);
  if (name == "ampersands_8MB") return EntityShapeDocument("&&&&&&&&&&&&&&&x", 8 * kMiB);
  if (name == "hugenumbers_1MB") return EntityShapeDocument(kHugeNumber, 1 * kMiB);
  if (name == "hugenumbers_8MB") return EntityShapeDocument(kHugeNumber, 8 * kMiB);
  if (name == "settings_1MB") return SettingsDocument(1 * kMiB);
  if (name == "settings_50MB") return SettingsDocument(50 * kMiB);
  if (name == "attributes_8MB") return AttributeDocument(8 * kMiB);
  if (name == "nested_8MB") return NestedDocument(8 * kMiB);
  if (name == "deep_5000") return DeepDocument();
  throw std::invalid_argument("unknown document");
}

}  // namespace

const std::vector<BenchDocument>& BenchDocuments() {
  static const std::vector<BenchDocument> documents = {
      {"settings_1MB", "a settings file of 1 MiB"},
      {"settings_50MB", "a settings file of 50 MiB"},
      {"attributes_8MB", "records of 16 attributes"},
      {"nested_8MB", "chains nested 90 deep"},
      {"deep_5000", "one chain 5000 deep"},
      {"nosemicolon_1MB", "references without \";\"", true},
      {"nosemicolon_8MB", "references without \";\"", true},
      {"ampersands_1MB", "runs of \"&\"", true},
      {"ampersands_8MB", "runs of \"&\"", true},
      {"hugenumbers_1MB", "numbers of 1000 digits", true},
      {"hugenumbers_8MB", "numbers of 1000 digits", true},
  };
  return documents;
}

const std::string& DocumentText(std::string_view name) {
  static std::map<std::string, std::string, std::less<>> cache;
  auto found = cache.find(name);
  if (found == cache.end()) found = cache.emplace(std::string(name), Generate(name)).first;
  return found->second;
}

}  // namespace bench
