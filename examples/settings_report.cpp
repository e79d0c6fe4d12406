// Reads the converter's source file from a Trialdesk settings file and writes it into a small XML
// report.
//
//   settings_report SETTINGS REPORT
#include <trialdesk/com/OleAuto.h>
#include <trialdesk/settings/XMLIni.h>
#include <trialdesk/xml/xXML.h>

#include <iostream>
#include <string>

namespace {

constexpr char16_t kDefaultSource[] = u"c:\\Source.XLS";

// The "Source" value of the "ConvertFile" key; the program's default when the key or value is missing.
td::UnicodeString ReadSource(const std::string& settingsFile) {
  const td::TComPtr<td::IXMLIni> store = td::MakeComObject<td::TXMLIni>(td::FromUtf8(settingsFile));
  bool opened = false;
  td::OleCheck(store->OpenKey(td::TBStr(u"ConvertFile").Get(), false, -1, &opened));
  if (!opened) return kDefaultSource;
  td::TBStr source;
  td::OleCheck(store->ReadString(td::TBStr(u"Source").Get(), td::TBStr(kDefaultSource).Get(), source.Put()));
  return source.ToString();
}

// <Report><Conversion Source="..."/></Report>, with the library's header and comment lines.
void WriteReport(const std::string& reportFile, const td::UnicodeString& source) {
  auto root = td::TxmlNode::NewRoot();
  td::TxmlNode* conversion = root->Add("Report")->Add("Conversion");
  conversion->SetValues("Source", source);
  root->SaveToFile(td::FromUtf8(reportFile), "", td::kStandardWriteOptions);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: settings_report SETTINGS REPORT\n";
    return 2;
  }
  try {
    const td::UnicodeString source = ReadSource(argv[1]);
    WriteReport(argv[2], source);
    std::cout << "Source: " << td::ToUtf8(source) << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "settings_report: " << error.what() << '\n';
    return 1;
  }
}
