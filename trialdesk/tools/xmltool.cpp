// xmltool: looks at XML files the way the library reads and writes them.
//
//   xmltool dump [--prepared] FILE          one line per node, as the reader built the tree
//   xmltool resave IN OUT                   reads IN and writes OUT with the standard options
//   xmltool get FILE KEY NAME [DEFAULT]     prints a settings value (DEFAULT when absent or empty)
//   xmltool set [--force] FILE KEY NAME VALUE  writes a settings value and flushes the file
//   xmltool keys FILE [KEY]                 prints the child keys of a key (of the top level)
//   xmltool values FILE KEY                 prints the values of a key as name=value lines
//
// Relative file names are taken from the working folder. The commands that write a file hold its lock
// from reading to writing, so that concurrent sets never lose one another's values.
//
// Every failure is one line on stderr, the same for a condition whatever the command, with the
// system's reason where the system gave one. Bad arguments, unreadable files, key paths of more than
// 1000 segments and a set that would drop content give exit code 2; a file that cannot be written,
// and input that is not text, exit code 1.
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/detail/StandardOptions.h"
#include "trialdesk/settings/XMLIni.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/XMLImpl.h"
#include "trialdesk/xml/xXML.h"

namespace {

using namespace td;

constexpr int kOutputOrNotXml = 1;
constexpr int kUsageOrInputError = 2;
// Input whose first block holds a NUL byte is taken for a binary file, not a document.
constexpr size_t kFirstBlock = 4096;
// Deeper paths only serve to blow up the written file, whose indentation grows with the depth.
constexpr int kMaxKeySegments = 1000;

const char* const kUsage =
    "usage: xmltool dump [--prepared] FILE | resave IN OUT | get FILE KEY NAME [DEFAULT] | "
    "set [--force] FILE KEY NAME VALUE | keys FILE [KEY] | values FILE KEY\n";

constexpr TProgramHelp kHelp{
    "xmltool", "Usage: xmltool COMMAND ARGUMENTS...\n",
    "Shows how the Trialdesk XML library reads a document, resaves documents, and reads and writes\n"
    "values of Trialdesk settings files.\n"
    "\n"
    "Commands:\n"
    "  dump [--prepared] FILE       print one line per node, as the reader built the tree\n"
    "  resave IN OUT                read IN, write OUT with the standard options\n"
    "  get FILE KEY NAME [DEFAULT]  print a settings value (DEFAULT, or an empty line, when the key\n"
    "                               or value is absent or empty)\n"
    "  set [--force] FILE KEY NAME VALUE\n"
    "                               open or create KEY, write the value and flush the file; a file\n"
    "                               holding what the library does not keep (a DOCTYPE, CDATA,\n"
    "                               processing instructions, text between child elements) is left\n"
    "                               alone unless --force is given, which keeps FILE.bak first\n"
    "  keys FILE [KEY]              print the child keys of KEY (of the top level without KEY)\n"
    "  values FILE KEY              print the values of KEY as name=value lines\n"
    "\n"
    "KEY is a backslash path such as Window\\Main; key and value names match regardless of letter\n"
    "case. Output is UTF-8. Relative file names are taken from the working folder. resave and set\n"
    "warn on standard error of what the written file will not hold.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the file could not be written, or the input is not an XML document\n"
    "  2  bad arguments, a file that cannot be read, or a set that would drop content\n"};

class UsageError : public std::exception {};

// A failure that ends the program with the exit code of output errors.
class OutputError : public Exception {
 public:
  using Exception::Exception;
};

void AppendHex(std::string& out, const char* prefix, unsigned code, int digits) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, code);
  out += prefix;
  out += buffer;
}

// Printable ASCII stays; every other byte, the backslash and the double quote become \xNN.
std::string EscapeBytes(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F && c != '\\' && c != '"')
      out.push_back(c);
    else
      AppendHex(out, "\\x", code, 2);
  }
  return out;
}

// UTF-16 values: printable ASCII stays; every other code unit becomes \xNN (below 256) or \uNNNN.
std::string EscapeUnits(std::u16string_view s) {
  std::string out;
  for (const char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"')
      out.push_back(static_cast<char>(c));
    else if (c < 0x100)
      AppendHex(out, "\\x", c, 2);
    else
      AppendHex(out, "\\u", c, 4);
  }
  return out;
}

void DumpNode(std::string& out, TxmlNode& node, size_t depth, bool prepared) {
  if (prepared) node.Prepare();
  out += std::to_string(depth);
  out += node.GetNodeType() == xnComment ? " comment" : " element";
  out += " name=\"" + EscapeBytes(node.GetName()) + "\"";
  out += node.GetValid() ? " valid=1" : " valid=0";
  out += " value=\"" + EscapeBytes(node.RawValue()) + "\"";
  if (const TStrAttrHash* table = node.GetAttrTable()) {
    out += table->Count() == 0 ? " attributes=empty" : "";
    for (int i = 0; i < table->Count(); ++i) {
      const TAttrRec& record = *table->GetItem(i);
      out += " attr:\"" + EscapeBytes(record.Name()) + "\"=\"" + EscapeUnits(record.Value()) + "\"";
    }
  }
  out += '\n';
}

// A file name from the command line, absolute, as the messages show it.
UnicodeString ArgumentFile(const std::string& name) {
  return FileNameFromUtf8(ExpandFileName(FileNameFromUtf8(name)));
}

std::string Shown(const UnicodeString& fileName) {
  return "\"" + ExpandFileName(fileName) + "\"";
}

// The content of an input file: the system's reason when it cannot be read, an empty document for a
// missing file unless it must exist, and a refusal of what is not text.
std::string ReadInput(const UnicodeString& fileName, bool mustExist) {
  std::string bytes = mustExist ? ReadWholeFile(fileName) : ReadFileIfExists(fileName).value_or("");
  if (std::string_view(bytes).substr(0, kFirstBlock).find('\0') != std::string_view::npos)
    throw OutputError("Cannot read " + Shown(fileName) + ": not an XML document");
  return bytes;
}

// The reader's view of a file: what it holds that a written tree would lose.
struct TLoss {
  bool StoppedBeforeEnd = false;
  TDroppedContent Dropped;
};

TLoss LossOf(const TxmlParser& parser) {
  return {parser.StoppedBeforeEnd(), parser.DroppedContent()};
}

TLoss LossOf(std::string_view bytes) {
  TxmlParser parser;
  parser.LoadFromBuffer(bytes);
  return LossOf(parser);
}

std::string DroppedText(const UnicodeString& fileName, const TDroppedContent& dropped) {
  return Shown(fileName) + " line " + std::to_string(dropped.Line) + " holds " +
         std::string(DroppedKindText(dropped.Kind));
}

// Tells on stderr what the written form of the file will not hold.
void WarnOfLoss(const UnicodeString& fileName, const TLoss& loss) {
  if (loss.Dropped)
    std::cerr << "xmltool: warning: " << DroppedText(fileName, loss.Dropped)
              << ", which the written file does not keep\n";
  if (loss.StoppedBeforeEnd)
    std::cerr << "xmltool: warning: reading " << Shown(fileName)
              << " stopped at an empty tag or comment; the written file does not keep what follows\n";
}

// Creates the file's folders (a save would) and takes its lock.
std::unique_ptr<TFileLock> LockForUpdate(const UnicodeString& fileName) {
  try {
    ForceDirectories(RemoveTrailingDelimiter(ExtractFilePath(fileName)));
    return std::make_unique<TFileLock>(fileName);
  } catch (const std::exception& error) {
    throw OutputError(error.what());
  }
}

// The arguments without the option `flag`, which may stand anywhere; given tells whether it did.
std::vector<std::string> WithoutFlag(std::span<const std::string> args, std::string_view flag, bool& given) {
  std::vector<std::string> rest;
  given = false;
  for (const std::string& arg : args) {
    if (arg == flag)
      given = true;
    else
      rest.push_back(arg);
  }
  return rest;
}

int Dump(std::span<const std::string> args) {
  bool prepared = false;
  const std::vector<std::string> files = WithoutFlag(args, "--prepared", prepared);
  if (files.size() != 1) throw UsageError();
  const std::string bytes = ReadInput(ArgumentFile(files[0]), true);
  TxmlParser parser;
  parser.LoadFromBuffer(bytes);
  TxmlNodePtr root = parser.TakeRoot();
  // Depth-first with an explicit stack: documents may nest deeper than the call stack allows.
  std::vector<std::pair<TxmlNode*, size_t>> pending{{root.get(), 0}};
  std::string out;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    DumpNode(out, *node, depth, prepared);
    const auto children = node->Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.emplace_back(*child, depth + 1);
    if (out.size() > (1 << 20)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out << std::flush;
  return 0;
}

int Resave(std::span<const std::string> args) {
  if (args.size() != 2) throw UsageError();
  const UnicodeString input = ArgumentFile(args[0]);
  const UnicodeString output = ArgumentFile(args[1]);
  const std::string bytes = ReadInput(input, true);
  TxmlParser parser;
  parser.LoadFromBuffer(bytes);
  WarnOfLoss(input, LossOf(parser));
  const std::unique_ptr<TFileLock> lock = LockForUpdate(output);
  try {
    parser.SaveToFile(output);
  } catch (const std::exception& error) {
    throw OutputError(error.what());
  }
  return 0;
}

// ---- Settings commands, through the store as the program uses it ----

TComPtr<IXMLIni> OpenStore(const UnicodeString& fileName) {
  return MakeComObject<TXMLIni>(fileName);
}

// A store on a file read as the other commands read it: the same refusals, before the store loads.
TComPtr<IXMLIni> OpenReadStore(const std::string& name) {
  const UnicodeString fileName = ArgumentFile(name);
  (void)ReadInput(fileName, false);
  return OpenStore(fileName);
}

// Makes the key current; false when it is missing and not to be created.
bool OpenSettingsKey(IXMLIni& store, const std::string& key, bool canCreate) {
  bool opened = false;
  OleCheck(store.OpenKey(TBStr(FromUtf8(key)).Get(), canCreate, -1, &opened));
  return opened;
}

// The current key's node; the store keeps it alive.
TxmlNode& CurrentKey(IXMLIni& store) {
  TComPtr<IXMLNode> current;
  OleCheck(store.GetCurrent(current.Put()));
  TxmlNode* node = TxmlNodeOf(current.Get());
  if (!node) throw Exception("No settings key is open");
  return *node;
}

// Control characters would break the line format: they become \xNN; the rest is written as UTF-8.
std::string EscapeControls(std::u16string_view s) {
  std::string out;
  size_t run = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] >= 0x20) continue;
    out += ToUtf8(s.substr(run, i - run));
    if (i < s.size()) AppendHex(out, "\\x", s[i], 2);
    run = i + 1;
  }
  return out;
}

int Get(std::span<const std::string> args) {
  if (args.size() != 3 && args.size() != 4) throw UsageError();
  const TComPtr<IXMLIni> store = OpenReadStore(args[0]);
  const UnicodeString fallback = args.size() == 4 ? FromUtf8(args[3]) : UnicodeString();
  UnicodeString value = fallback;
  if (OpenSettingsKey(*store, args[1], false)) {
    TBStr text;
    OleCheck(store->ReadString(TBStr(FromUtf8(args[2])).Get(), TBStr(fallback).Get(), text.Put()));
    value = text.ToString();
  }
  std::cout << ToUtf8(value) << '\n';
  return 0;
}

int Set(std::span<const std::string> allArgs) {
  bool force = false;
  const std::vector<std::string> args = WithoutFlag(allArgs, "--force", force);
  if (args.size() != 4) throw UsageError();
  if (DelimitedWordCount(FromUtf8(args[1]), TCharSet{'\\'}) > kMaxKeySegments)
    throw Exception("the key path has more than " + std::to_string(kMaxKeySegments) + " segments");
  const UnicodeString fileName = ArgumentFile(args[0]);
  // Held from reading to writing: concurrent sets never lose one another's values, and no reader
  // holds the file open while another set replaces it.
  const std::unique_ptr<TFileLock> lock = LockForUpdate(fileName);
  const TLoss loss = LossOf(ReadInput(fileName, false));
  if (loss.Dropped && !force) {
    std::cerr << "xmltool: " << DroppedText(fileName, loss.Dropped)
              << ", which writing the file would drop; nothing written (--force writes it and keeps "
              << ExpandFileName(fileName) << ".bak)\n";
    return kUsageOrInputError;
  }
  WarnOfLoss(fileName, loss);
  const TComPtr<IXMLIni> store = OpenStore(fileName);
  OpenSettingsKey(*store, args[1], true);
  OleCheck(store->WriteString(TBStr(FromUtf8(args[2])).Get(), TBStr(FromUtf8(args[3])).Get()));
  bool written = false;
  OleCheck(store->Flush(&written));
  if (!written) throw OutputError(ComErrorText(E_FAIL));  // the reason Flush left
  return 0;
}

int Keys(std::span<const std::string> args) {
  if (args.size() != 1 && args.size() != 2) throw UsageError();
  const TComPtr<IXMLIni> store = OpenReadStore(args[0]);
  if (!OpenSettingsKey(*store, args.size() == 2 ? args[1] : std::string(), false)) return 0;
  std::string out;
  for (const TxmlNode* child : CurrentKey(*store).Children())
    if (child->GetNodeType() != xnComment) out += EscapeControls(Widen(child->GetName())) + '\n';
  std::cout << out;
  return 0;
}

int Values(std::span<const std::string> args) {
  if (args.size() != 2) throw UsageError();
  const TComPtr<IXMLIni> store = OpenReadStore(args[0]);
  if (!OpenSettingsKey(*store, args[1], false)) return 0;
  TxmlNode& key = CurrentKey(*store);
  key.Prepare();
  std::string out;
  if (const TStrAttrHash* table = key.GetAttrTable()) {
    for (int i = 0; i < table->Count(); ++i) {
      const TAttrRec& record = *table->GetItem(i);
      out += EscapeControls(Widen(record.Name())) + '=' + EscapeControls(record.Value()) + '\n';
    }
  }
  std::cout << out;
  return 0;
}

int Run(std::span<const std::string> args) {
  if (args.empty()) throw UsageError();
  const std::string& command = args[0];
  if (command == "dump") return Dump(args.subspan(1));
  if (command == "resave") return Resave(args.subspan(1));
  if (command == "get") return Get(args.subspan(1));
  if (command == "set") return Set(args.subspan(1));
  if (command == "keys") return Keys(args.subspan(1));
  if (command == "values") return Values(args.subspan(1));
  throw UsageError();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  if (const std::optional<int> answered = AnswerStandardOption(args, kHelp)) return *answered;
  try {
    return Run(args);
  } catch (const UsageError&) {
    std::cerr << kUsage;
  } catch (const OutputError& error) {
    std::cerr << "xmltool: " << error.what() << '\n';
    return kOutputOrNotXml;
  } catch (const std::exception& error) {
    std::cerr << "xmltool: " << error.what() << '\n';
  }
  return kUsageOrInputError;
}
