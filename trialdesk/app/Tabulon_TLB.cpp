#include "trialdesk/app/Tabulon_TLB.h"

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/ObjBase.h"

namespace td {

TComPtr<ITabulonX> CoTabulonX::Create() {
  TComPtr<IUnknown> object;
  const HRESULT result = CoCreateInstance(CLASS_TabulonX, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                          uuidof<IUnknown>(), object.PutVoid());
  if (FAILED(result))
    throw EOleException(SystemMessageOrCode(result) + ", ClassID: " + GuidToString(CLASS_TabulonX), result);
  return object.AsChecked<ITabulonX>();
}

TComPtr<ITabulonX> CoTabulonX::CreateRemote(std::u16string_view) {
  throw Exception("DCOM not installed");
}

void TTabulonXWrap::Convert(std::u16string_view source, std::u16string_view dest,
                            std::u16string_view params) const {
  OleCheck(FTabulon->Convert(TBStr(source).Get(), TBStr(dest).Get(), TBStr(params).Get()));
}

UnicodeString TTabulonXWrap::GetFormats() const {
  TBStr text;
  OleCheck(FTabulon->GetFormats(text.Put()));
  return text.ToString();
}

bool TTabulonXWrap::IsConverterInstalled() const {
  LONG installed = 0;
  OleCheck(FTabulon->IsConverterInstalled(&installed));
  return installed != 0;
}

UnicodeString TTabulonXWrap::GetErrorText() const {
  TBStr text;
  OleCheck(FTabulon->GetErrorText(text.Put()));
  return text.ToString();
}

UnicodeString TTabulonXWrap::QueryText() const {
  TBStr text;
  OleCheck(FTabulon->QueryText(text.Put()));
  return text.ToString();
}

TComPtr<IStream> TTabulonXWrap::ConvertStream(IStream* input, std::u16string_view fileName,
                                              std::u16string_view params) const {
  TComPtr<IStream> output;
  OleCheck(FTabulon->ConvertStream(input, TBStr(fileName).Get(), TBStr(params).Get(), output.Put()));
  return output;
}

int32_t TTabulonXWrap::SetNumber(int32_t number) const {
  LONG previous = 0;
  OleCheck(FTabulon->SetNumber(number, &previous));
  return previous;
}

int32_t TTabulonXWrap::GetNumber() const {
  LONG number = 0;
  OleCheck(FTabulon->GetNumber(&number));
  return number;
}

int32_t TTabulonXWrap::SetTimeout(int32_t seconds) const {
  LONG previous = 0;
  OleCheck(FTabulon->SetTimeout(seconds, &previous));
  return previous;
}

int32_t TTabulonXWrap::GetTimeout() const {
  LONG seconds = 0;
  OleCheck(FTabulon->GetTimeout(&seconds));
  return seconds;
}

}  // namespace td
