// Automation values and their conversions. On Windows the same cases run against the system's
// oleaut32, so the stand-in runtime keeps its answers.
#include <gtest/gtest.h>

#include <memory>

#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/com/Variant.h"

namespace td {
namespace {

TVariant Of(VARTYPE type, int64_t integer, double real = 0) {
  TVariant value;
  VARIANT& v = value.Get();
  v.vt = type;
  switch (type) {
    case VT_I2:
      v.iVal = static_cast<int16_t>(integer);
      break;
    case VT_UI1:
      v.bVal = static_cast<uint8_t>(integer);
      break;
    case VT_BOOL:
      v.boolVal = integer ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_R8:
      v.dblVal = real;
      break;
    default:
      v.lVal = static_cast<LONG>(integer);
      break;
  }
  return value;
}

std::string Describe(const TVariant& value) {
  switch (value.Type()) {
    case VT_I4:
      return "I4 " + std::to_string(value.Get().lVal);
    case VT_UI1:
      return "UI1 " + std::to_string(value.Get().bVal);
    case VT_BSTR:
      return "BSTR '" + ToUtf8(BStrToString(value.Get().bstrVal)) + "'";
    default:
      return "type " + std::to_string(value.Type());
  }
}

TEST(Variant, ConvertsTheKindsLateBoundCallsPass) {
  struct Case {
    const char* What;
    TVariant Source;
    VARTYPE Type;
    HRESULT Result;
    std::string Expected;
  };
  Case cases[] = {
      {"a short", Of(VT_I2, 5), VT_I4, S_OK, "I4 5"},
      {"a byte", Of(VT_UI1, 200), VT_I4, S_OK, "I4 200"},
      {"true", Of(VT_BOOL, 1), VT_I4, S_OK, "I4 -1"},
      {"a real, half to even down", Of(VT_R8, 0, 2.5), VT_I4, S_OK, "I4 2"},
      {"a real, half to even up", Of(VT_R8, 0, 3.5), VT_I4, S_OK, "I4 4"},
      {"a real too large", Of(VT_R8, 0, 3e9), VT_I4, DISP_E_OVERFLOW, ""},
      {"a number too large for a byte", Of(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, ""},
      {"decimal text", TVariant(u"-42"), VT_I4, S_OK, "I4 -42"},
      {"text that is no number", TVariant(u"seven"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"decimal text too large", TVariant(u"3000000000"), VT_I4, DISP_E_OVERFLOW, ""},
      {"a number as text", Of(VT_I4, -12), VT_BSTR, S_OK, "BSTR '-12'"},
      {"empty as a number", TVariant(), VT_I4, S_OK, "I4 0"},
      {"empty as text", TVariant(), VT_BSTR, S_OK, "BSTR ''"},
      {"null as a number", Of(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"null as text", Of(VT_NULL, 0), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
  };
  for (Case& c : cases) {
    TVariant converted;
    EXPECT_EQ(converted.ChangeTypeFrom(c.Source.Get(), c.Type), c.Result) << c.What;
    if (SUCCEEDED(c.Result)) {
      EXPECT_EQ(Describe(converted), c.Expected) << c.What;
    }
  }
}

TEST(Variant, FollowsReferencesToValuesAndToVariants) {
  LONG number = 9;
  TVariant toNumber;
  toNumber.Get().vt = VT_BYREF | VT_I4;
  toNumber.Get().plVal = &number;
  TVariant converted;
  ASSERT_EQ(converted.ChangeTypeFrom(toNumber.Get(), VT_BSTR), S_OK);
  EXPECT_EQ(Describe(converted), "BSTR '9'");

  TVariant text(u"12");
  TVariant toVariant;
  toVariant.Get().vt = VT_BYREF | VT_VARIANT;
  toVariant.Get().pvarVal = &text.Get();
  ASSERT_EQ(converted.ChangeTypeFrom(toVariant.Get(), VT_I4), S_OK);
  EXPECT_EQ(Describe(converted), "I4 12");
  ASSERT_EQ(converted.ChangeTypeFrom(toVariant.Get(), VT_BSTR), S_OK);
  EXPECT_NE(converted.Get().bstrVal, text.Get().bstrVal) << "the text is copied";
  EXPECT_EQ(Describe(converted), "BSTR '12'");

  TVariant toItself;
  toItself.Get().vt = VT_BYREF | VT_VARIANT;
  toItself.Get().pvarVal = &toItself.Get();
  EXPECT_EQ(converted.ChangeTypeFrom(toItself.Get(), VT_I4), E_INVALIDARG) << "no endless chain";
  toItself.Get().vt = VT_EMPTY;
}

TEST(Variant, HoldsAndReleasesObjects) {
  const TComPtr<TStreamAdapter> stream = MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>("x"));
  {
    TVariant object(static_cast<IStream*>(stream.Get()));
    EXPECT_EQ(stream->RefCount(), 2u);
    TVariant same;
    ASSERT_EQ(same.ChangeTypeFrom(object.Get(), VT_UNKNOWN), S_OK);
    EXPECT_EQ(stream->RefCount(), 3u);
    TVariant text;
    EXPECT_EQ(text.ChangeTypeFrom(object.Get(), VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.ChangeTypeFrom(object.Get(), VT_I4), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(stream->RefCount(), 1u) << "every value released its reference";
}

}  // namespace
}  // namespace td
