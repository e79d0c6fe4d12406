/*
 * Calls the component in process through its COM interfaces and checks results, error texts and
 * metadata. The fixture's tests load a copy that lies beside the fake helper, and convert files
 * and streams both by direct calls and late bound through Invoke. The fake wraps its input in
 * "converted(...)", once for PDF and twice for DOC, so the expected text shows which route was
 * taken. Failures are read from two places, the thread's error object and the converter's own
 * error text. The plain tests at the end use the built component where it is and convert nothing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/component/FakeOffice.h"
#include "tests/component/TabulonLoader.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/com/Variant.h"
#include "trialdesk/platform/Classes.h"

namespace td {
namespace {

using test::FakeOffice;
using test::NewTabulonX;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The description the last failure left in the thread's error object.
std::string TakeDescription() {
  // GetErrorInfo hands the object over and clears the thread's slot, so a second call without a
  // new failure gives "(none)". It must run on the thread of the failed call, before another call
  // can replace the error.
  TComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "(none)";
  TBStr description;
  info->GetDescription(description.Put());
  return ToUtf8(description.ToString());
}

// Reads the text that the converter itself keeps, which, unlike the thread's error object, is
// still there after being read by TakeDescription.
UnicodeString ErrorText(ITabulonX& tabulon) {
  TBStr text;
  EXPECT_EQ(tabulon.GetErrorText(text.Put()), S_OK);
  return text.ToString();
}

// A converter that runs the fake office helper: a copy of the component lies beside the helper, where
// it looks for it, and finds the stand-in office on PATH.
class TabulonXWithFakeOffice : public ::testing::Test {
 protected:
  TabulonXWithFakeOffice() {
    const std::filesystem::path folder = std::filesystem::path(FOffice.Helper()).parent_path();
    std::filesystem::copy_file(TD_TABULON_DLL, folder / "Tabulon.dll");
    const char* path = ::getenv("PATH");
    FEnvironment.Set("PATH", folder.string() + ":" + (path ? path : ""));
    FTabulon = NewTabulonX(FromUtf8((folder / "Tabulon.dll").string()));
  }

  FakeOffice FOffice;
  test::EnvironmentGuard FEnvironment;
  // Declared after the office and the environment, so it is released before either of them goes.
  TComPtr<ITabulonX> FTabulon;
  TempDir FDir;
};

TEST_F(TabulonXWithFakeOffice, ConvertsAFileAndClearsTheLastError) {
  // The source does not exist yet, so this call fails and leaves the error that the later success
  // has to clear.
  EXPECT_EQ(FTabulon->Convert(TBStr(FDir.Name("in.csv")).Get(), TBStr(FDir.Name("out.pdf")).Get(),
                              TBStr(u"-cpdf").Get()),
            E_FAIL);
  EXPECT_EQ(TakeDescription(), "Source file not found: " + FDir.File("in.csv").string());
  EXPECT_EQ(ErrorText(*FTabulon), FromUtf8("Source file not found: " + FDir.File("in.csv").string()));

  WriteBytes(FDir.File("in.csv"), "a,b");
  ASSERT_EQ(FTabulon->Convert(TBStr(FDir.Name("in.csv")).Get(), TBStr(FDir.Name("out.pdf")).Get(), nullptr),
            S_OK);
  EXPECT_EQ(ReadBytes(FDir.File("out.pdf")), "converted(a,b)");  // the format came from the destination
  EXPECT_EQ(ErrorText(*FTabulon), u"");
}

TEST_F(TabulonXWithFakeOffice, ConvertsAnUnrewoundStreamIntoANewStreamAtItsStart) {
  auto memory = std::make_unique<TMemoryStream>();
  memory->WriteBuffer("1;2");  // the position is left after the last byte
  // The adapter takes over the memory stream, so memory is empty after this line.
  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::move(memory));
  TComPtr<IStream> output;
  // The file name is only a label for the stream: no such file exists, and the bytes come from
  // input.
  ASSERT_EQ(FTabulon->ConvertStream(input.Get(), TBStr(u"Z:\\0\\Test_xlsx.xlsx").Get(),
                                    TBStr(u"-c DOC").Get(), output.Put()),
            S_OK);
  ASSERT_TRUE(output);
  TOleStream result(output);
  // The caller can read the result at once, without seeking back first.
  EXPECT_EQ(result.GetPosition(), 0);
  // All three bytes arrive although the input stood at position 3, so the component must have read
  // it from the start.
  EXPECT_EQ(result.ReadToEnd(), "converted(converted(1;2))");
}

TEST_F(TabulonXWithFakeOffice, ConvertsAStreamLateBoundIntoAStreamResult) {
  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("1;2"));
  const TVariant params(u"-c DOC"), fileName(u"Test_xlsx.xlsx"), stream(input.Get());
  // Automation passes arguments in reverse, so element 0 is the last parameter and element 2 the
  // first. The variants above keep ownership and must outlive the call.
  VARIANT lastFirst[] = {params.Get(), fileName.Get(), stream.Get()};  // borrowed, not copied
  DISPPARAMS arguments{};
  arguments.rgvarg = lastFirst;
  arguments.cArgs = 3;
  TVariant result;
  // 6 is the dispatch id of ConvertStream. Its output parameter comes back as the result of the
  // call, so only three arguments are passed.
  ASSERT_EQ(FTabulon->Invoke(6, GUID_NULL, 0, DISPATCH_METHOD, &arguments, result.Put(), nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.Type(), VT_UNKNOWN);
  // VT_UNKNOWN promises no more than IUnknown, so the stream interface has to be asked for.
  const TComPtr<IStream> output = TComPtr<IUnknown>(result.Get().punkVal).As<IStream>();
  ASSERT_TRUE(output);
  EXPECT_EQ(TOleStream(output).ReadToEnd(), "converted(converted(1;2))");
}

TEST_F(TabulonXWithFakeOffice, ReportsAFailedConversionOfAStream) {
  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("x"));
  TComPtr<IStream> output;
  // The file name may be null. The first switch is valid, so the error has to name the second.
  EXPECT_EQ(FTabulon->ConvertStream(input.Get(), nullptr, TBStr(u"-cpdf -z").Get(), output.Put()), E_FAIL);
  EXPECT_FALSE(output);
  EXPECT_EQ(TakeDescription(), "Unknown switch: -z");
  EXPECT_EQ(ErrorText(*FTabulon), u"Unknown switch: -z");
}

TEST_F(TabulonXWithFakeOffice, QueryTextNamesTheOfficeItUses) {
  TBStr text;
  ASSERT_EQ(FTabulon->QueryText(text.Put()), S_OK);
  EXPECT_EQ(text.ToString(), u"TabulonX 1.0, stand-in converter; converts with LibreOffice (" +
                                 FromUtf8(FOffice.Program()) + u")");
  // Starts at 0, so the 1 below can only have been written by the call.
  LONG installed = 0;
  EXPECT_EQ(FTabulon->IsConverterInstalled(&installed), S_OK);
  EXPECT_EQ(installed, 1);
}

TEST(TabulonX, FactoryServesOnlyItsClassWithoutAggregation) {
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  const auto getClassObject = reinterpret_cast<GetClassObject>(
      GetProcAddress(LoadLibrary(test::TabulonLibrary()), "DllGetClassObject"));
  ASSERT_TRUE(getClassObject);
  TComPtr<IClassFactory> factory;
  // The class id is checked before a factory is handed out: an unknown one gives an error even
  // though the interface asked for is right.
  EXPECT_EQ(getClassObject(GUID_NULL, uuidof<IClassFactory>(), factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClassObject(CLASS_TabulonX, uuidof<IClassFactory>(), factory.PutVoid()), S_OK);
  TComPtr<IUnknown> object;
  // A second converter serves as the outer object. It is a temporary that lives until the end of
  // the statement, so the pointer stays valid during the call.
  EXPECT_EQ(factory->CreateInstance(NewTabulonX().Get(), uuidof<IUnknown>(), object.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, uuidof<IStream>(), object.PutVoid()), E_NOINTERFACE);
  // IDispatch derives from IUnknown, so its pointer may be kept in object.
  EXPECT_EQ(factory->CreateInstance(nullptr, uuidof<IDispatch>(), object.PutVoid()), S_OK);
}

TEST(TabulonX, EmbedsItsTypeLibrary) {
  TComPtr<ITypeLib> typeLib;
  // REGKIND_NONE only loads the library and leaves the machine's registrations alone.
  ASSERT_EQ(LoadTypeLibEx(test::TabulonLibrary().c_str(), REGKIND_NONE, typeLib.Put()), S_OK);
  ASSERT_EQ(typeLib->GetTypeInfoCount(), 2u);
  struct Expected {
    std::u16string_view Name;
    TYPEKIND Kind;
    GUID Guid;
  };
  // The order matters, as the loop fetches the types by index: the class is 0 and the interface 1.
  const Expected expected[] = {{u"TabulonX", TKIND_COCLASS, CLASS_TabulonX},
                               {u"ITabulonX", TKIND_DISPATCH, ITabulonX::Iid}};
  for (UINT i = 0; i < 2; ++i) {
    TBStr name;
    ASSERT_EQ(typeLib->GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.ToString(), expected[i].Name);
    TComPtr<ITypeInfo> info;
    ASSERT_EQ(typeLib->GetTypeInfo(i, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // The checks up to ReleaseTypeAttr only record failures. One that left the test here would
    // skip the release, and the type info owns this memory.
    EXPECT_EQ(attributes->typekind, expected[i].Kind);
    EXPECT_EQ(attributes->guid, expected[i].Guid);
    if (expected[i].Kind == TKIND_DISPATCH) {
      EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    }
    info->ReleaseTypeAttr(attributes);
  }
}

}  // namespace
}  // namespace td
