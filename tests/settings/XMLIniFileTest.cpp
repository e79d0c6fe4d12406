// The settings store on files and streams: the file it writes, when it writes, and that a failed
// flush never damages the previous file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/UnreadableFile.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"

namespace td::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kThreeLines =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- created by Zantrel XML package -->\r\n"
    "  <ConvertFile Source=\"c:\\Source.XLS\" Dest=\"c:\\Dest.PDF\" Param=\"-cpdf\" />\r\n";

TEST_F(FileTest, TheRememberedConversionTextsMakeTheThreeLineFile) {
  const UnicodeString name = dir.Name("Trialdesk.xml");
  for (int round = 0; round < 2; ++round) {
    Ini ini = OnFile(name);
    ASSERT_TRUE(ini.Open(u"ConvertFile"));
    EXPECT_EQ(round == 0 ? u"" : u"c:\\Source.XLS", ini.Read(u"Source"));
    ASSERT_EQ(S_OK, ini.Write(u"Source", u"c:\\Source.XLS"));
    ASSERT_EQ(S_OK, ini.Write(u"Dest", u"c:\\Dest.PDF"));
    ASSERT_EQ(S_OK, ini.Write(u"Param", u"-cpdf"));
    ASSERT_TRUE(ini.Flush());
    EXPECT_EQ(kThreeLines, ReadBytes(dir.File("Trialdesk.xml"))) << "round " << round;
  }
}

TEST_F(FileTest, EveryScriptSurvivesTheFileUnderAUtf8Locale) {
  FormatSettingsGuard utf8("ja_JP.UTF-8");
  const std::u16string_view key = u"\u041a\u043b\u044e\u0447\\\u6587\u4ef6";
  const std::u16string_view name = u"\u041f\u0443\u0442\u044c";
  const std::u16string_view path = u"C:\\\u0414\u043e\u043a\\\U0001F600.xls";
  {
    Ini ini = OnFile(dir.Name("Trialdesk.xml"));
    ASSERT_TRUE(ini.Open(key));
    ASSERT_EQ(S_OK, ini.Write(name, path));
    ASSERT_TRUE(ini.Flush());
  }
  EXPECT_NE(ReadBytes(dir.File("Trialdesk.xml")).find(ToUtf8(path)), std::string::npos);
  Ini ini = OnFile(dir.Name("Trialdesk.xml"));
  ASSERT_TRUE(ini.Open(key, false));
  EXPECT_EQ(path, ini.Read(name));
}

TEST_F(FileTest, AFileOfTheOldSingleBytePageReadsAndIsWrittenBackAsUtf8) {
  FormatSettingsGuard utf8("fr_FR.UTF-8");
  WriteBytes(dir.File("Trialdesk.xml"),
             "<ConvertFile Source=\"c:\\Donn\xe9"
             "es.xls\"/>");
  Ini ini = OnFile(dir.Name("Trialdesk.xml"));
  ASSERT_TRUE(ini.Open(u"ConvertFile", false));
  EXPECT_EQ(u"c:\\Donn\u00e9es.xls", ini.Read(u"Source"));
  ASSERT_TRUE(ini.Flush());
  EXPECT_NE(ReadBytes(dir.File("Trialdesk.xml"))
                .find("Source=\"c:\\Donn\xc3\xa9"
                      "es.xls\""),
            std::string::npos);
}

TEST_F(FileTest, HandEditedFilesReadRegardlessOfCaseAndEntitiesComeBack) {
  WriteBytes(dir.File("s.xml"), "<convertfile SOURCE=\"  a &amp; b \"/><ConvertFile Source=\"second\"/>");
  {
    Ini ini = OnFile(dir.Name("s.xml"));
    ASSERT_TRUE(ini.Open(u"CONVERTFILE", false));
    EXPECT_EQ(u"a & b", ini.Read(u"source"));
    ASSERT_EQ(S_OK, ini.Write(u"Dest", u"x<y\"z"));
    ASSERT_TRUE(ini.Flush());
  }
  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"ConvertFile", false));
  EXPECT_EQ(u"a & b", ini.Read(u"Source"));
  EXPECT_EQ(u"x<y\"z", ini.Read(u"Dest"));
}

// Folder names in other scripts too: on Windows a path from narrow text would read them in the ANSI
// code page.
TEST_F(FileTest, FlushCreatesTheFoldersOfTheFileName) {
  for (const std::string& path :
       {std::string("one/two/settings.xml"), std::string(kOtherScriptsName) + "/two/Trialdesk.xml"}) {
    const UnicodeString name = dir.Name(path);
    {
      Ini ini = OnFile(name);
      ASSERT_TRUE(ini.Open(u"K"));
      ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
      ASSERT_TRUE(ini.Flush()) << path;
    }
    EXPECT_TRUE(FileExists(name)) << path;
    EXPECT_NE(ReadBytes(dir.File(path)).find("<K v=\"1\" />"), std::string::npos) << path;
    Ini ini = OnFile(name);
    ASSERT_TRUE(ini.Open(u"K", false)) << path;
    EXPECT_EQ(u"1", ini.Read(u"v"));
  }
}

TEST_F(FileTest, FlushWritesNothingWhenItCannot) {
  WriteBytes(dir.File("ro.xml"), "<K v=\"old\"/>");
  Ini readOnly = OnFile(dir.Name("ro.xml"));
  ASSERT_EQ(S_OK, readOnly->SetReadOnly(true));
  ASSERT_TRUE(readOnly.Open(u"K"));
  ASSERT_EQ(S_OK, readOnly.Write(u"v", u"new"));
  EXPECT_FALSE(readOnly.Flush());
  EXPECT_EQ("<K v=\"old\"/>", ReadBytes(dir.File("ro.xml")));

  // An empty file name loads nothing: there is no root to open keys in and nothing to write.
  Ini none = OnFile(u"");
  bool opened = true;
  EXPECT_EQ(E_UNEXPECTED, none->OpenKey(B(u"K"), true, -1, &opened));
  EXPECT_EQ(E_UNEXPECTED, none->FindKey(B(u"K"), &opened));
  EXPECT_FALSE(none.Flush());
}

// A relative name is the file in the working folder at the time the store is given it.
TEST_F(FileTest, ABareNameIsTheFileInTheWorkingFolderOfItsTime) {
  struct WorkingFolder {
    explicit WorkingFolder(const fs::path& folder) : FBefore(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(FBefore); }
    fs::path FBefore;
  };
  fs::create_directory(dir.File("later"));
  {
    WorkingFolder here(dir.Path());
    Ini ini = OnFile(u"settings.xml");
    fs::current_path(dir.File("later"));  // moving on does not move the file
    ASSERT_TRUE(ini.Open(u"K"));
    ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
    EXPECT_TRUE(ini.Flush());
    TBStr name;
    ASSERT_EQ(S_OK, ini->GetFileName(name.Put()));
    EXPECT_EQ(name.ToString(), u"settings.xml");  // the name as given
    Ini shared(MakeComObject<TXMLIni>(ini.Get()));
    ASSERT_TRUE(shared.Open(u"K"));
    ASSERT_EQ(S_OK, shared.Write(u"w", u"2"));
    EXPECT_TRUE(shared.Flush());
    ASSERT_EQ(S_OK, ini->Reload());
    ASSERT_TRUE(ini.Open(u"K", false));
    EXPECT_EQ(ini.Read(u"w"), u"2");
  }
  EXPECT_NE(ReadBytes(dir.File("settings.xml")).find("<K v=\"1\" w=\"2\" />"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("later") / "settings.xml"));
}

// A failing call leaves its message for OleCheck; so does a Flush that writes nothing.
TEST_F(FileTest, FailuresTellTheirReason) {
  Ini ini = OnFile(dir.Name("s.xml"));
  EXPECT_EQ(ErrorOf([&] { OleCheck(ini->WriteString(B(u"v"), B(u"x"))); }), "Open key before writing");
  const UnreadableFile unreadable(dir.File("unreadable.xml"));
  ASSERT_TRUE(unreadable.Made());
  const std::string message = ErrorOf([&] { OleCheck(ini->SetFileName(B(dir.Name("unreadable.xml")))); });
  EXPECT_TRUE(
      message.starts_with("Cannot open file \"" + ExpandFileName(dir.Name("unreadable.xml")) + "\". "))
      << message;

  TComPtr<ISupportErrorInfo> support = TComPtr<IXMLIni>(ini.Get()).As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(uuidof<IXMLIni>()), S_OK);

  // Flushes; the result, and the reason left in the thread's error object (empty when there is none).
  const auto flush = [&](Ini& store) {
    EXPECT_EQ(S_OK, SetErrorDescription(S_OK, u"stale"));  // an earlier failure's description
    const bool written = store.Flush();
    TComPtr<IErrorInfo> info;
    TBStr reason;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
      EXPECT_EQ(S_OK, info->GetDescription(reason.Put()));
    }
    return std::pair(written, ToUtf8(reason.ToString()));
  };
  Ini blocked = OnFile(dir.Name("folder.xml"));
  ASSERT_TRUE(blocked.Open(u"K"));
  fs::create_directory(dir.File("folder.xml"));  // a folder now stands where the file would go
  const auto [written, reason] = flush(blocked);
  EXPECT_FALSE(written);
  EXPECT_TRUE(reason.starts_with("Cannot create file \"" + ExpandFileName(dir.Name("folder.xml")))) << reason;
  ASSERT_EQ(S_OK, blocked->SetFileName(B(dir.Name("fine.xml"))));
  ASSERT_TRUE(blocked.Open(u"K"));
  EXPECT_EQ(flush(blocked), std::pair(true, std::string()));
  ASSERT_EQ(S_OK, blocked->SetReadOnly(true));
  EXPECT_EQ(flush(blocked), std::pair(false, std::string("The settings store is read-only")));
}

TEST_F(FileTest, OnlyFlushWrites) {
  const UnicodeString name = dir.Name("s.xml");
  Ini ini = OnFile(name);
  ASSERT_TRUE(ini.Open(u"K"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini.Write(u"empty", u""));
  ini.Release();
  EXPECT_FALSE(FileExists(name));

  ini = OnFile(name);
  ASSERT_TRUE(ini.Open(u"K"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini.Write(u"empty", u""));
  ASSERT_EQ(S_OK, ini->SetFileName(B(name)));  // the same name: a flush, the document stays
  EXPECT_EQ("K", ini.CurrentPath());
  ASSERT_EQ(S_OK, ini.Write(u"v", u"2"));
  ASSERT_EQ(S_OK, ini->Reload());  // unflushed changes go, no key is open
  EXPECT_EQ("", ini.CurrentPath());
  ASSERT_TRUE(ini.Open(u"K", false));
  EXPECT_EQ(u"1", ini.Read(u"v"));
  EXPECT_EQ(u"def", ini.Read(u"empty", u"def"));  // empty values are not written

  // Another name: the current document is flushed to its file first, then the new file is loaded.
  ASSERT_EQ(S_OK, ini.Write(u"v", u"3"));
  ASSERT_EQ(S_OK, ini->SetFileName(B(dir.Name("other.xml"))));
  EXPECT_EQ("", ini.CurrentPath());
  EXPECT_FALSE(ini.Open(u"K", false));
  TBStr current;
  ASSERT_EQ(S_OK, ini->GetFileName(current.Put()));
  EXPECT_EQ(dir.Name("other.xml"), current.ToString());
  EXPECT_NE(std::string::npos, ReadBytes(dir.File("s.xml")).find("v=\"3\""));
}

TEST_F(FileTest, AnUnreadableFileFailsConstructionAndKeepsAStoreAsItWas) {
  const UnreadableFile unreadable(dir.File("u.xml"));
  ASSERT_TRUE(unreadable.Made());
  EXPECT_THROW(MakeComObject<TXMLIni>(dir.Name("u.xml")), EFOpenError);

  Ini ini = OnFile(dir.Name("s.xml"));
  ASSERT_TRUE(ini.Open(u"Kept"));
  EXPECT_EQ(E_UNEXPECTED, ini->SetFileName(B(dir.Name("u.xml"))));
  TBStr name;
  ASSERT_EQ(S_OK, ini->GetFileName(name.Put()));
  EXPECT_EQ(dir.Name("s.xml"), name.ToString());
  EXPECT_EQ("Kept", ini.CurrentPath());

  // The store's own file (flushed by the failed name change) becomes unreadable: merging and
  // reloading fail, the document stays.
  ASSERT_TRUE(fs::remove(dir.File("s.xml")));
  const UnreadableFile ownFile(dir.File("s.xml"));
  ASSERT_TRUE(ownFile.Made());
  EXPECT_EQ(E_UNEXPECTED, ini->MergeFileName(0));
  EXPECT_EQ(E_UNEXPECTED, ini->Reload());
  EXPECT_EQ("Kept", ini.CurrentPath());
  EXPECT_EQ(S_OK, ini.Write(u"v", u"1"));
}

TEST_F(FileTest, AFolderFailsConstructionAsAnUnreadableFileDoes) {
  fs::create_directory(dir.File("folder.xml"));
  EXPECT_THROW(MakeComObject<TXMLIni>(dir.Name("folder.xml")), EFOpenError);
}

// The reader ends at an empty comment or end tag; the first save keeps the whole original beside the
// file, with its permissions, and later saves leave that copy alone.
TEST_F(FileTest, AFileReadOnlyInPartIsKeptAsBakBeforeTheFirstSave) {
  const struct {
    std::string_view Content;
    bool Kept;
  } cases[] = {
      {"<A v=\"1\"/><!----><B v=\"2\"/>", true},
      {"<A v=\"1\"/></ ><B v=\"2\"/>", true},
      {"<A v=\"1\"/><!---->\r\n \r\n", false},
      {"<A v=\"1\"/><B v=\"2\"/>", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "s" + std::to_string(index++) + ".xml";
    const fs::path backup = dir.File(name + ".bak");
    WriteBytes(dir.File(name), c.Content);
    fs::permissions(dir.File(name), fs::perms(0600));
    const fs::perms permissions = fs::status(dir.File(name)).permissions();
    Ini ini = OnFile(dir.Name(name));
    ASSERT_TRUE(ini.Open(u"A", false)) << c.Content;
    ASSERT_EQ(S_OK, ini.Write(u"v", u"3"));
    EXPECT_TRUE(ini.Flush()) << c.Content;
    ASSERT_EQ(fs::exists(backup), c.Kept) << c.Content;
    if (!c.Kept) continue;
    EXPECT_EQ(ReadBytes(backup), c.Content);
    EXPECT_EQ(fs::status(backup).permissions(), permissions);
    WriteBytes(backup, "first copy");
    ASSERT_EQ(S_OK, ini.Write(u"v", u"4"));
    EXPECT_TRUE(ini.Flush());
    EXPECT_EQ(ReadBytes(backup), "first copy");
  }
}

TEST_F(FileTest, AStreamStoreReadsFromAndWritesAtThePosition) {
  TMemoryStream stream(std::string("<A v=\"1\"/>"));
  Ini ini(MakeComObject<TXMLIni>(static_cast<TStream&>(stream)));
  ASSERT_TRUE(ini.Open(u"A", false));
  EXPECT_EQ(u"1", ini.Read(u"v"));
  ASSERT_EQ(S_OK, ini.Write(u"v", u"2"));
  ASSERT_TRUE(ini.Flush());
  EXPECT_EQ(std::string("<A v=\"1\"/>") +
                "<?xml version=\"1.0\"?>\r\n<!-- created by Zantrel XML package -->\r\n  <A v=\"2\" />\r\n",
            stream.Data());
}

}  // namespace
}  // namespace td::test
