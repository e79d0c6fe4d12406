// Drives a settings store through IXMLIni the way a caller does: every call yields a result code, and
// the helpers return the out arguments of calls expected to succeed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/settings/XMLIni.h"
#include "trialdesk/settings/XMLIniIntf.h"
#include "trialdesk/xml/XMLImpl.h"

namespace td::test {

// A BSTR argument that lives until the end of the full expression.
inline BSTR B(std::u16string_view text, TBStr&& holder = TBStr()) {
  holder = TBStr(text);
  return holder.Get();
}

inline std::string Utf8(std::u16string_view text) {
  return ToUtf8(text);
}

class Ini {
 public:
  explicit Ini(TComPtr<IXMLIni> store) : FStore(std::move(store)) {}

  IXMLIni* operator->() const { return FStore.Get(); }
  IXMLIni* Get() const { return FStore.Get(); }
  void Release() { FStore.Reset(); }

  bool Open(std::u16string_view key, bool canCreate = true, int32_t index = -1) {
    bool opened = false;
    EXPECT_EQ(S_OK, FStore->OpenKey(B(key), canCreate, index, &opened)) << Utf8(key);
    return opened;
  }
  bool Find(std::u16string_view key) {
    bool found = false;
    EXPECT_EQ(S_OK, FStore->FindKey(B(key), &found)) << Utf8(key);
    return found;
  }
  HRESULT Write(std::u16string_view name, std::u16string_view value) {
    return FStore->WriteString(B(name), B(value));
  }
  UnicodeString Read(std::u16string_view name, std::u16string_view def = u"") {
    TBStr value;
    EXPECT_EQ(S_OK, FStore->ReadString(B(name), B(def), value.Put())) << Utf8(name);
    return value.ToString();
  }
  bool Flush() {
    bool written = false;
    EXPECT_EQ(S_OK, FStore->Flush(&written));
    return written;
  }
  // The path of the current key below the root ("" for the root), or "(none)".
  std::string CurrentPath() {
    TComPtr<IXMLNode> current;
    EXPECT_EQ(S_OK, FStore->GetCurrent(current.Put()));
    if (!current) return "(none)";
    const std::string path = Utf8(current->GetPath());
    const size_t slash = path.find('\\');
    return slash == std::string::npos ? "" : path.substr(slash + 1);
  }

 private:
  TComPtr<IXMLIni> FStore;
};

inline Ini OnFile(std::u16string_view fileName) {
  return Ini(MakeComObject<TXMLIni>(fileName));
}
inline Ini OnNode(TxmlNode* node) {
  return Ini(MakeComObject<TXMLIni>(node));
}

// A store's file tests: a folder of their own, under a fixed locale.
class FileTest : public ::testing::Test {
 protected:
  FormatSettingsGuard locale{"en_US"};
  TempDir dir;
};

// The tree in its file form, for before/after comparisons.
inline std::string Snapshot(TxmlNode& root) {
  TMemoryStream stream;
  root.SaveToStream(stream, {}, kStandardWriteOptions);
  return stream.Data();
}

}  // namespace td::test
