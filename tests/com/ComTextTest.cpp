// The BSTR holder, the thread's error object and the error texts a caller reports: on POSIX our
// runtime, on Windows the system's.
#include <gtest/gtest.h>

#include <thread>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/OleAuto.h"

namespace td {
namespace {

// Follows one string through the holder. Moving empties the source, Detach empties the holder
// without freeing the text, and Put lets a callee store a new one.
TEST(BStr, HolderHandsOverOwnershipExplicitly) {
  TBStr first(u"first");
  TBStr second(std::move(first));
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(second.ToString(), u"first");
  BSTR raw = second.Detach();
  EXPECT_EQ(second.Get(), nullptr);
  // After Detach nobody else frees this string, so the test has to.
  SysFreeString(raw);
  *second.Put() = TBStr(u"out argument").Detach();
  EXPECT_EQ(second.ToString(), u"out argument");
}

// Makes an error object with only its description set. The local text is freed on return, while
// the tests read the description later, so the object must keep a copy of its own.
TComPtr<IErrorInfo> MakeErrorInfo(const char16_t* description) {
  TComPtr<ICreateErrorInfo> created;
  EXPECT_EQ(CreateErrorInfo(created.Put()), S_OK);
  TBStr text(description);
  created->SetDescription(text.Get());
  return created.As<IErrorInfo>();
}

TEST(ErrorInfo, GetHandsTheObjectOverAndClearsIt) {
  // The temporary pointer drops its reference at the end of the statement, so the thread's slot
  // must hold one itself. The next call replaces this object, and only "second" can be read back.
  SetErrorInfo(0, MakeErrorInfo(u"first").Get());
  SetErrorInfo(0, MakeErrorInfo(u"second").Get());
  TComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
  TBStr description;
  ASSERT_EQ(taken->GetDescription(description.Put()), S_OK);
  EXPECT_EQ(description.ToString(), u"second");
  // The first call emptied the slot. Since taken was filled before, the null pointer below shows
  // that a call with nothing to hand over leaves no old object in it.
  EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);
  EXPECT_EQ(taken.Get(), nullptr);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
  SetErrorInfo(0, MakeErrorInfo(u"main thread").Get());
  // Starts as a failure, so S_FALSE can only come from the call inside the thread.
  HRESULT otherThread = E_FAIL;
  // The join must come before otherThread is read. The object this thread leaves unclaimed must
  // not reach the main thread's slot.
  std::thread([&] {
    TComPtr<IErrorInfo> taken;
    otherThread = GetErrorInfo(0, taken.Put());
    SetErrorInfo(0, MakeErrorInfo(u"left behind by a thread that ends").Get());
  }).join();
  EXPECT_EQ(otherThread, S_FALSE);
  TComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
  TBStr description;
  taken->GetDescription(description.Put());
  EXPECT_EQ(description.ToString(), u"main thread");
}

TEST(ErrorInfo, KeepsEveryField) {
  TComPtr<ICreateErrorInfo> created;
  ASSERT_EQ(CreateErrorInfo(created.Put()), S_OK);
  constexpr GUID iid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
  created->SetGUID(iid);
  TBStr source(u"Source");
  created->SetSource(source.Get());
  // A null help file is accepted and reads back as an empty text, just like the description, which
  // is not set at all.
  created->SetHelpFile(nullptr);
  created->SetHelpContext(7);
  const TComPtr<IErrorInfo> info = created.As<IErrorInfo>();
  GUID guid;
  TBStr sourceOut, helpFile, description;
  DWORD context = 0;
  info->GetGUID(&guid);
  info->GetSource(sourceOut.Put());
  info->GetHelpFile(helpFile.Put());
  info->GetDescription(description.Put());
  info->GetHelpContext(&context);
  EXPECT_EQ(guid, iid);
  EXPECT_EQ(sourceOut.ToString(), u"Source");
  EXPECT_EQ(helpFile.ToString(), u"");
  EXPECT_EQ(description.ToString(), u"");
  EXPECT_EQ(context, 7u);
}

// Blanks, dots and line ends are trimmed from the end of a description only. If nothing remains,
// as with ". . .\n", the system's message is used, and a code without one is printed as eight hex
// digits.
TEST(ComErrorText, FollowsTheDescriptionThenSystemMessageThenCodeRule) {
  struct Case {
    const char16_t* description;  // null: no error object
    HRESULT code;
    std::string expected;  // empty: the system's message for the code
  };
  const Case cases[] = {
      {u"Cannot read the source file. .. \r\n\t", E_FAIL, "Cannot read the source file"},
      {u"  Leading blanks stay. ", E_FAIL, "  Leading blanks stay"},
      {u"Version 1.2 of \u201CA\u201D.", E_FAIL,
       "Version 1.2 of \xE2\x80\x9C"
       "A\xE2\x80\x9D"},
      {u"Described although the code is unknown", MakeHResult(0x80041234),
       "Described although the code is unknown"},
      {nullptr, E_UNEXPECTED, ""},
      {nullptr, REGDB_E_CLASSNOTREG, ""},
      {nullptr, E_NOINTERFACE, ""},
      {u"", E_NOINTERFACE, ""},
      {u". . .\n", REGDB_E_CLASSNOTREG, ""},
      {nullptr, MakeHResult(0x80041234), "OLE error 80041234"},
      {nullptr, MakeHResult(0x8000ABCD), "OLE error 8000ABCD"},
  };
  for (const Case& c : cases) {
    // A null description empties the slot, so no earlier case can supply the text. The temporary
    // object lives until SetErrorInfo has returned.
    SetErrorInfo(0, c.description ? MakeErrorInfo(c.description).Get() : nullptr);
    try {
      OleCheck(c.code);
      ADD_FAILURE() << "no error raised for " << c.expected;
    } catch (const EOleException& error) {
      EXPECT_EQ(error.Message(), c.expected.empty() ? SystemMessageOrCode(c.code) : c.expected);
      EXPECT_EQ(error.ErrorCode(), c.code);
    }
    TComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE) << "the error object is meant for one caller";
  }
}

TEST(SetErrorDescription, LeavesTheDescriptionAndReturnsTheCode) {
  EXPECT_EQ(SetErrorDescription(E_ACCESSDENIED, u"No access to the file.", uuidof<IDispatch>(), u"Here"),
            E_ACCESSDENIED);
  // The first call uses up the description, so the second has only the code to go by.
  EXPECT_EQ(ComErrorText(E_ACCESSDENIED), "No access to the file");
  EXPECT_EQ(ComErrorText(E_ACCESSDENIED), SystemMessageOrCode(E_ACCESSDENIED));
}

}  // namespace
}  // namespace td
