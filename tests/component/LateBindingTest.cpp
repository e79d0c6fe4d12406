// ITabulonX called late-bound, as script clients call it: names to dispatch ids with GetIDsOfNames,
// then Invoke with positional arguments, against the same calls through the vtable.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/component/TabulonLoader.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/com/TypeLib.h"
#include "trialdesk/com/Variant.h"

namespace td {
namespace {

template <typename... Values>
std::vector<TVariant> Args(Values&&... values) {
  std::vector<TVariant> arguments;
  (arguments.emplace_back(std::forward<Values>(values)), ...);
  return arguments;
}

TVariant Real(double value) {
  TVariant real;
  real.Get().vt = VT_R8;
  real.Get().dblVal = value;
  return real;
}

// A name as GetIDsOfNames takes it (wide text on Windows).
std::basic_string<OLECHAR> OleText(std::u16string_view text) {
  return std::basic_string<OLECHAR>(text.begin(), text.end());
}

UnicodeString TextOf(const TVariant& value) {
  return value.Type() == VT_BSTR ? BStrToString(value.Get().bstrVal) : u"(not a text)";
}

class LateBinding : public ::testing::Test {
 protected:
  ~LateBinding() override { ClearException(); }

  DISPID IdOf(std::u16string_view name) {
    std::basic_string<OLECHAR> text = OleText(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = 0;
    EXPECT_EQ(FDispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << ToUtf8(name);
    return id;
  }

  // Invokes the member with arguments in their declared order (passed last first, as callers do);
  // a property put passes its one argument as the named DISPID_PROPERTYPUT.
  HRESULT Invoke(DISPID id, WORD flags, std::vector<TVariant> arguments = {}) {
    std::vector<VARIANT> passed;
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
      passed.push_back(argument->Get());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = passed.data();
    params.cArgs = static_cast<UINT>(passed.size());
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &putId;
      params.cNamedArgs = 1;
    }
    ClearException();
    FArgumentError = 99;
    return FDispatch->Invoke(id, GUID_NULL, 0, flags, &params, FResult.Put(), &FException, &FArgumentError);
  }
  HRESULT Call(std::u16string_view name, std::vector<TVariant> arguments = {}) {
    return Invoke(IdOf(name), DISPATCH_METHOD, std::move(arguments));
  }

  void ClearException() {
    SysFreeString(FException.bstrSource);
    SysFreeString(FException.bstrDescription);
    SysFreeString(FException.bstrHelpFile);
    FException = EXCEPINFO{};
  }

  LONG Number() {
    LONG number = 0;
    EXPECT_EQ(FTabulon->GetNumber(&number), S_OK);
    return number;
  }

  TComPtr<ITabulonX> FTabulon = test::NewTabulonX();
  TComPtr<IDispatch> FDispatch = FTabulon.As<IDispatch>();
  TVariant FResult;
  EXCEPINFO FException{};
  UINT FArgumentError = 0;
};

TEST_F(LateBinding, MembersWithoutArgumentsAnswerAsThroughTheVtable) {
  LONG previous = 0;
  ASSERT_EQ(FTabulon->SetTimeout(42, &previous), S_OK);
  const auto text = [](HRESULT (STDMETHODCALLTYPE ITabulonX::*method)(BSTR*)) {
    return [method](ITabulonX& t, TVariant& out) {
      TBStr value;
      const HRESULT result = (t.*method)(value.Put());
      out = TVariant(value.ToString());
      return result;
    };
  };
  const auto number = [](HRESULT (STDMETHODCALLTYPE ITabulonX::*method)(LONG*)) {
    return [method](ITabulonX& t, TVariant& out) {
      LONG value = 0;
      const HRESULT result = (t.*method)(&value);
      out = TVariant(value);
      return result;
    };
  };
  const std::vector<std::pair<std::u16string_view, std::function<HRESULT(ITabulonX&, TVariant&)>>> cases = {
      {u"GetFormats", text(&ITabulonX::GetFormats)},
      {u"GetErrorText", text(&ITabulonX::GetErrorText)},
      {u"QueryText", text(&ITabulonX::QueryText)},
      {u"IsConverterInstalled", number(&ITabulonX::IsConverterInstalled)},
      {u"GetNumber", number(&ITabulonX::GetNumber)},
      {u"GetTimeout", number(&ITabulonX::GetTimeout)},
  };
  for (const auto& [name, vtable] : cases) {
    TVariant expected;
    ASSERT_EQ(vtable(*FTabulon, expected), S_OK);
    for (const WORD flags :
         {WORD{DISPATCH_METHOD}, WORD{DISPATCH_PROPERTYGET}, WORD{DISPATCH_METHOD | DISPATCH_PROPERTYGET}}) {
      ASSERT_EQ(Invoke(IdOf(name), flags), S_OK) << ToUtf8(name) << " flags " << flags;
      ASSERT_EQ(FResult.Type(), expected.Type()) << ToUtf8(name);
      if (expected.Type() == VT_BSTR) {
        EXPECT_EQ(TextOf(FResult), TextOf(expected)) << ToUtf8(name);
      } else {
        EXPECT_EQ(FResult.Get().lVal, expected.Get().lVal) << ToUtf8(name);
      }
    }
  }
}

TEST_F(LateBinding, SettersTakeConvertedArgumentsAsMethodsAndAsPropertyPuts) {
  ASSERT_EQ(Call(u"SetNumber", Args(TVariant(LONG{777}))), S_OK);
  EXPECT_EQ(FResult.Type(), VT_I4);
  EXPECT_EQ(FResult.Get().lVal, 0) << "the number remembered before";
  EXPECT_EQ(Number(), 777);

  ASSERT_EQ(Invoke(IdOf(u"SetNumber"), DISPATCH_PROPERTYPUT, Args(TVariant(u"12"))), S_OK);
  EXPECT_EQ(FResult.Type(), VT_EMPTY) << "a property put has no result";
  EXPECT_EQ(Number(), 12);

  ASSERT_EQ(Call(u"SetNumber", Args(Real(2.5))), S_OK);
  EXPECT_EQ(Number(), 2) << "rounded half to even";

  // Script engines pass variables by reference.
  TVariant referenced(LONG{-5});
  TVariant reference;
  reference.Get().vt = VT_BYREF | VT_VARIANT;
  reference.Get().pvarVal = &referenced.Get();
  ASSERT_EQ(Call(u"setnumber", Args(std::move(reference))), S_OK);
  EXPECT_EQ(Number(), -5);

  ASSERT_EQ(Invoke(IdOf(u"SetTimeout"), DISPATCH_PROPERTYPUT, Args(TVariant(u"7"))), S_OK);
  LONG seconds = 0;
  ASSERT_EQ(FTabulon->GetTimeout(&seconds), S_OK);
  EXPECT_EQ(seconds, 7);
}

TEST_F(LateBinding, AFailedOperationIsAnExceptionCarryingTheComponentsText) {
  ASSERT_EQ(Call(u"Convert", Args(TVariant(u"in.csv"), TVariant(u"out.pdf"), TVariant(u"-x"))),
            DISP_E_EXCEPTION);
  EXPECT_EQ(FException.scode, E_FAIL);
  EXPECT_EQ(BStrToString(FException.bstrDescription), u"Unknown switch: -x");
  EXPECT_EQ(BStrToString(FException.bstrSource), u"Tabulon.TabulonX");
  ASSERT_EQ(Call(u"GetErrorText"), S_OK);
  EXPECT_EQ(TextOf(FResult), u"Unknown switch: -x");

  ASSERT_EQ(Call(u"SetTimeout", Args(TVariant(LONG{0}))), DISP_E_EXCEPTION);
  EXPECT_EQ(FException.scode, E_INVALIDARG);
  EXPECT_EQ(BStrToString(FException.bstrDescription), u"The time limit must be at least 1 second");

  // A stream argument may be no object at all: the component reports it.
  TVariant noStream;
  noStream.Get().vt = VT_UNKNOWN;
  ASSERT_EQ(Call(u"ConvertStream", Args(std::move(noStream), TVariant(u"a.xlsx"), TVariant(u"-c DOC"))),
            DISP_E_EXCEPTION);
  EXPECT_EQ(BStrToString(FException.bstrDescription), u"No input stream given");
}

TEST_F(LateBinding, RefusesCallsTheInterfaceCannotTake) {
  const TComPtr<IStream> stream = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("x"));
  struct Case {
    const char* What;
    std::u16string_view Name;
    WORD Flags;
    std::vector<TVariant> Arguments;
    HRESULT Expected;
    UINT ArgumentError = 99;
  };
  Case cases[] = {
      {"too few arguments", u"Convert", DISPATCH_METHOD, Args(TVariant(u"a"), TVariant(u"b")),
       DISP_E_BADPARAMCOUNT},
      {"too many arguments", u"GetNumber", DISPATCH_METHOD, Args(TVariant(LONG{1})), DISP_E_BADPARAMCOUNT},
      {"text that is no number", u"SetNumber", DISPATCH_METHOD, Args(TVariant(u"seven")), DISP_E_TYPEMISMATCH,
       0},
      {"a number too large", u"SetNumber", DISPATCH_METHOD, Args(Real(3e9)), DISP_E_OVERFLOW, 0},
      {"an object for the last text", u"Convert", DISPATCH_METHOD,
       Args(TVariant(u"a"), TVariant(u"b"), TVariant(stream.Get())), DISP_E_TYPEMISMATCH, 0},
      {"an object for the first text", u"Convert", DISPATCH_METHOD,
       Args(TVariant(stream.Get()), TVariant(u"b"), TVariant(u"c")), DISP_E_TYPEMISMATCH, 2},
      {"a text for the stream", u"ConvertStream", DISPATCH_METHOD,
       Args(TVariant(u"a"), TVariant(u"b"), TVariant(u"c")), DISP_E_TYPEMISMATCH, 2},
      {"an object without IStream", u"ConvertStream", DISPATCH_METHOD,
       Args(TVariant(test::NewTabulonX().Get()), TVariant(u"b"), TVariant(u"c")), DISP_E_TYPEMISMATCH, 2},
      {"a method read as a property", u"Convert", DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
      {"a getter written as a property", u"GetNumber", DISPATCH_PROPERTYPUT, Args(TVariant(LONG{1})),
       DISP_E_MEMBERNOTFOUND},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Invoke(IdOf(c.Name), c.Flags, std::move(c.Arguments)), c.Expected) << c.What;
    EXPECT_EQ(FArgumentError, c.ArgumentError) << c.What;
  }
  EXPECT_EQ(Number(), 0) << "no refused call reached the component";

  DISPPARAMS noArguments{};
  EXPECT_EQ(FDispatch->Invoke(99, GUID_NULL, 0, DISPATCH_METHOD, &noArguments, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(FDispatch->Invoke(IdOf(u"GetNumber"), ITabulonX::Iid, 0, DISPATCH_METHOD, &noArguments, nullptr,
                              nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  TVariant one(LONG{1});
  DISPID named = 1;
  DISPPARAMS namedArgument{&one.Get(), &named, 1, 1};
  EXPECT_EQ(FDispatch->Invoke(IdOf(u"SetNumber"), GUID_NULL, 0, DISPATCH_METHOD, &namedArgument, nullptr,
                              nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  DISPPARAMS putWithoutItsName{&one.Get(), nullptr, 1, 0};
  EXPECT_EQ(FDispatch->Invoke(IdOf(u"SetNumber"), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &putWithoutItsName,
                              nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTFOUND);
}

TEST_F(LateBinding, NamesMapToTheirIdsAndUnknownNamesAreRefused) {
  EXPECT_EQ(IdOf(u"Convert"), 1);
  EXPECT_EQ(IdOf(u"GETTIMEOUT"), 10);
  std::basic_string<OLECHAR> member = OleText(u"SetNumber"), parameter = OleText(u"Number"),
                             unknown = OleText(u"Print");
  LPOLESTR withParameter[] = {member.data(), parameter.data()};
  DISPID ids[2] = {};
  EXPECT_EQ(FDispatch->GetIDsOfNames(GUID_NULL, withParameter, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  LPOLESTR unknownName[] = {unknown.data()};
  EXPECT_EQ(FDispatch->GetIDsOfNames(GUID_NULL, unknownName, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

// The parameters a late-bound caller passes: all but the [out, retval] one.
UINT InArgumentCount(const FUNCDESC& function) {
  UINT count = 0;
  for (SHORT i = 0; i < function.cParams; ++i)
    if (!(function.lprgelemdescParam[i].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) ++count;
  return count;
}

// The functions of the type information Invoke works from, and the names the type library gives them,
// are the ones Invoke takes: each takes exactly its type library's number of arguments.
TEST_F(LateBinding, EachMemberTakesTheArgumentsItsTypeInformationLists) {
  TComPtr<ITypeInfo> info;
  ASSERT_EQ(FDispatch->GetTypeInfo(0, 0, info.Put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  const WORD functions = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  int checked = 0;
  for (UINT index = 0; index < functions; ++index) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(info->GetFuncDesc(index, &function), S_OK);
    const MEMBERID id = function->memid;
    const UINT arguments = InArgumentCount(*function);
    info->ReleaseFuncDesc(function);
    if (id < 1 || id > 10) continue;  // IUnknown's and IDispatch's, where a system lists them
    TBStr name;
    UINT names = 0;
    ASSERT_EQ(info->GetNames(id, name.Put(), 1, &names), S_OK);
    EXPECT_EQ(IdOf(name.ToString()), id) << ToUtf8(name.ToString());
    // Each count but the listed one is refused as such; with the listed one the operation runs on empty
    // values (empty texts, zeros) or refuses their types.
    for (UINT count = 0; count < 6; ++count) {
      std::vector<TVariant> empty(count);
      const HRESULT result = Invoke(id, DISPATCH_METHOD, std::move(empty));
      if (count == arguments) {
        EXPECT_NE(result, DISP_E_BADPARAMCOUNT) << ToUtf8(name.ToString()) << " with " << count;
      } else {
        EXPECT_EQ(result, DISP_E_BADPARAMCOUNT) << ToUtf8(name.ToString()) << " with " << count;
      }
    }
    ++checked;
  }
  EXPECT_EQ(checked, 10);
}

TEST_F(LateBinding, OffersTheInterfacesTypeInformationAndErrorInfoSupport) {
  UINT count = 0;
  ASSERT_EQ(FDispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  TComPtr<ITypeInfo> info;
  ASSERT_EQ(FDispatch->GetTypeInfo(0, 0, info.Put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, ITabulonX::Iid);
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  info->ReleaseTypeAttr(attributes);
  EXPECT_EQ(FDispatch->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
  EXPECT_FALSE(info);

  const TComPtr<ISupportErrorInfo> support = FTabulon.As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITabulonX::Iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(uuidof<IStream>()), S_FALSE);
}

}  // namespace
}  // namespace td
