#include <gtest/gtest.h>

#include "tests/support/ErrorOf.h"
#include "tests/support/TempDir.h"
#include "trialdesk/app/SideBySide.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/platform/Paths.h"

namespace td {
namespace {

using test::ErrorOf;
using test::TempDir;

TComPtr<ITabulonX> TabulonFromProgramFolder() {
  return CreateObjectFromDll(ProgramFolder(), u"Tabulon.TabulonX").AsChecked<ITabulonX>();
}

TEST(CoTabulonX, HasNoRemoteCreation) {
  // The refusal does not depend on the machine: an empty name and "localhost" do not fall back to
  // local creation.
  for (const std::u16string_view machine : {u"", u"localhost", u"elsewhere"})
    EXPECT_EQ(ErrorOf([&] { CoTabulonX::CreateRemote(machine); }), "DCOM not installed");
}

// Calls every operation through the program's declaration of the interface, so that a slot out of
// order between the program and the component shows.
TEST(ITabulonX, OperationsAnswerInTheirSlots) {
  const TTabulonXWrap tabulon(TabulonFromProgramFolder());
  // SetNumber answers with the number it replaces: 0 on a new object, then 777 when -5 is set, and
  // GetNumber then gives -5. SetTimeout works the same way, starting from 120.
  EXPECT_EQ(tabulon.SetNumber(777), 0);
  EXPECT_EQ(tabulon.SetNumber(-5), 777);
  EXPECT_EQ(tabulon.GetNumber(), -5);
  EXPECT_EQ(tabulon.GetTimeout(), 120);
  EXPECT_EQ(tabulon.SetTimeout(30), 120);
  EXPECT_EQ(tabulon.GetTimeout(), 30);
  EXPECT_EQ(tabulon.GetFormats(), u"PDF DOC DOCX XLSX XLS ODS CSV HTML");
  const UnicodeString version = tabulon.QueryText();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // what follows it may vary.
  EXPECT_EQ(version.rfind(u"TabulonX 1.0, stand-in converter; ", 0), 0u) << ToUtf8(version);
  // Whether a converter is installed depends on the machine, so the two answers are compared with
  // each other and not with a fixed value.
  EXPECT_EQ(tabulon.IsConverterInstalled(), version.find(u"not installed") == UnicodeString::npos);
  EXPECT_EQ(tabulon.GetErrorText(), u"");
}

TEST(ITabulonX, FailuresReachTheCallerAsTheComponentsText) {
  const TTabulonXWrap tabulon(TabulonFromProgramFolder());
  const TempDir dir;
  // in.csv does not exist either, so this text also shows that the switches are checked before the
  // source file is looked for.
  EXPECT_EQ(ErrorOf([&] { tabulon.Convert(dir.Name("in.csv"), dir.Name("out.pdf"), u"-x"); }),
            "Unknown switch: -x");
  EXPECT_EQ(tabulon.GetErrorText(), u"Unknown switch: -x");
  EXPECT_EQ(ErrorOf([&] { tabulon.Convert(dir.Name("none.csv"), dir.Name("out.pdf"), u"-cpdf"); }),
            "Source file not found: " + dir.File("none.csv").string());
  EXPECT_EQ(ErrorOf([&] { tabulon.ConvertStream(nullptr, u"in.csv", u"-cpdf"); }), "No input stream given");
  // The newer failure has replaced the text of the earlier ones.
  EXPECT_EQ(tabulon.GetErrorText(), u"No input stream given");
  EXPECT_EQ(ErrorOf([&] { tabulon.SetTimeout(0); }), "The time limit must be at least 1 second");

  // A real stream is needed to get past the check for a missing input and reach the one for the
  // format. The format is given after a space here, where "-cpdf" above has it attached.
  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("a,b"));
  EXPECT_EQ(ErrorOf([&] { tabulon.ConvertStream(input.Get(), u"in.csv", u"-c BMP"); }),
            "Unknown output format: BMP");
}

TEST(ITabulonX, ChecksItsOutArguments) {
  const TComPtr<ITabulonX> tabulon = TabulonFromProgramFolder();
  EXPECT_EQ(tabulon->SetNumber(1, nullptr), E_POINTER);
  EXPECT_EQ(tabulon->GetErrorText(nullptr), E_POINTER);
  EXPECT_EQ(tabulon->ConvertStream(nullptr, nullptr, nullptr, nullptr), E_POINTER);
  TComPtr<IUnknown> unknown;
  EXPECT_EQ(tabulon->QueryInterface(uuidof<IDispatch>(), unknown.PutVoid()), S_OK);
  EXPECT_EQ(tabulon->QueryInterface(uuidof<IStream>(), unknown.PutVoid()), E_NOINTERFACE);
  UINT count = 7;
  EXPECT_EQ(tabulon->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(tabulon->GetTypeInfoCount(nullptr), E_POINTER);
}

TEST(ITabulonX, MapsOperationNamesToDispatchIds) {
  const TComPtr<ITabulonX> tabulon = TabulonFromProgramFolder();
  struct Case {
    std::u16string_view Name;
    DISPID Id;
    HRESULT Result;
  };
  // Names are matched without regard to case. An unknown name gives an error and also sets the id
  // to -1; dispId starts at 0 below, so a call that left it untouched would fail the check.
  const Case cases[] = {{u"Convert", 1, S_OK},
                        {u"setnumber", 7, S_OK},
                        {u"GETTIMEOUT", 10, S_OK},
                        {u"Launch", -1, DISP_E_UNKNOWNNAME}};
  for (const auto& [name, id, result] : cases) {
    // GetIDsOfNames takes writable, null-terminated names, which a string view does not offer, so
    // each name is copied into a string.
    std::basic_string<OLECHAR> text(name.begin(), name.end());
    LPOLESTR names[] = {text.data()};
    DISPID dispId = 0;
    EXPECT_EQ(tabulon->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispId), result) << ToUtf8(name);
    EXPECT_EQ(dispId, id) << ToUtf8(name);
  }
}

}  // namespace
}  // namespace td
