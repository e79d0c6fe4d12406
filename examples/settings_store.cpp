// Keeps an editor window's settings in a settings file: stores the window's place, title and options
// under the key Editor\Window, flushes them to the file, then opens the file in a second store and
// reads them back, with defaults for what was never stored.
//
//   settings_store FILE
#include <trialdesk/com/ComError.h>
#include <trialdesk/com/OleAuto.h>
#include <trialdesk/platform/SysUtils.h>
#include <trialdesk/settings/XMLIni.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// The store creates the file's folder before it writes, so it is given a name with a folder in it.
td::TComPtr<td::IXMLIni> OpenStore(const std::string& fileName) {
  const std::string path = std::filesystem::absolute(fileName).string();
  return td::MakeComObject<td::TXMLIni>(td::FromUtf8(path));
}

// Opens Editor\Window, creating the keys that are missing.
void OpenWindowKey(td::IXMLIni& store) {
  bool opened = false;
  td::OleCheck(store.OpenKey(td::TBStr(u"Editor\\Window").Get(), true, -1, &opened));
  if (!opened) throw td::Exception("cannot open the key Editor\\Window");
}

void SaveWindow(const std::string& fileName) {
  const td::TComPtr<td::IXMLIni> store = OpenStore(fileName);
  OpenWindowKey(*store);
  td::OleCheck(store->WriteString(td::TBStr(u"Title").Get(), td::TBStr(u"Quarterly report").Get()));
  td::OleCheck(store->WriteRect(td::TBStr(u"Place").Get(), td::TRect{100, 80, 740, 560}));
  td::OleCheck(store->WriteInteger(td::TBStr(u"Zoom").Get(), 125));
  td::OleCheck(store->WriteBool(td::TBStr(u"Maximized").Get(), false));
  bool written = false;
  td::OleCheck(store->Flush(&written));  // nothing reaches the file before this
  if (!written) throw td::Exception("cannot write " + fileName);
}

void PrintWindow(const std::string& fileName) {
  const td::TComPtr<td::IXMLIni> store = OpenStore(fileName);
  OpenWindowKey(*store);
  td::TBStr title;
  td::OleCheck(store->ReadString(td::TBStr(u"Title").Get(), td::TBStr(u"Untitled").Get(), title.Put()));
  td::TRect place;
  td::OleCheck(store->ReadRect(td::TBStr(u"Place").Get(), td::TRect{0, 0, 640, 480}, &place));
  int32_t zoom = 0;
  td::OleCheck(store->ReadInteger(td::TBStr(u"Zoom").Get(), 100, &zoom));
  int32_t tabWidth = 0;  // never stored: reads as the default
  td::OleCheck(store->ReadInteger(td::TBStr(u"TabWidth").Get(), 4, &tabWidth));

  std::cout << "Title: " << td::ToUtf8(title.ToString()) << '\n'
            << "Place: " << place.Left << ',' << place.Top << ',' << place.Right << ',' << place.Bottom
            << '\n'
            << "Zoom: " << zoom << "%\n"
            << "Tab width: " << tabWidth << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: settings_store FILE\n";
    return 2;
  }
  try {
    SaveWindow(argv[1]);
    PrintWindow(argv[1]);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "settings_store: " << error.what() << '\n';
    return 1;
  }
}
