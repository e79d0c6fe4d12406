// A converter library for the window's tests: it converts nothing, records every call in its shared
// state and answers as that state says. Registered under the real class id by the tests.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/app/fakes/FakeTabulonState.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/StreamAdapters.h"

namespace td::test {
namespace {

TFakeTabulonState& State() {
  static TFakeTabulonState state;
  return state;
}

int DelayMs() {
  if (State().DelayMs > 0) return State().DelayMs;
  const char* delay = std::getenv("TRIALDESK_FAKE_DELAY_MS");
  return delay ? std::atoi(delay) : 0;
}

// The moment a conversion takes, with the test's look at the program first.
void TakeAMoment() {
  if (State().DuringConversion) State().DuringConversion();
  if (const int delay = DelayMs(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// The output of a stream conversion. It keeps one reference to the input stream so that, when the
// program releases the output, it can tell whether the program had already released the input.
class TOutputStream : public TMemoryStream {
 public:
  TOutputStream(std::string bytes, IStream* input) : TMemoryStream(std::move(bytes)), FInput(input) {
    FInput->AddRef();
  }
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;
  ~TOutputStream() override {
    const bool inputReleased = FInput->Release() == 0;
    State().Releases.push_back(inputReleased ? u"output stream (input released)"
                                             : u"output stream (input still held)");
  }

 private:
  IStream* FInput;
};

std::u16string Joined(std::initializer_list<BSTR> texts) {
  std::u16string line;
  for (BSTR text : texts) line += u"|" + BStrToString(text);
  return line;
}

class TFakeTabulonX : public TComObject<ITabulonX> {
 public:
  TFakeTabulonX() { ++State().LiveInstances; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE Convert(BSTR source, BSTR dest, BSTR params) override {
    State().Calls.push_back(u"Convert" + Joined({source, dest, params}));
    TakeAMoment();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFormats(BSTR* formats) override { return Answer(formats, u""); }
  HRESULT STDMETHODCALLTYPE IsConverterInstalled(LONG* installed) override {
    *installed = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* text) override {
    State().Calls.push_back(u"GetErrorText");
    return Answer(text, State().ErrorText);
  }
  HRESULT STDMETHODCALLTYPE QueryText(BSTR* text) override {
    State().Calls.push_back(u"QueryText");
    return Answer(text, u"Fake converter");
  }
  HRESULT STDMETHODCALLTYPE ConvertStream(IStream* input, BSTR fileName, BSTR params,
                                          IStream** output) override {
    State().Calls.push_back(u"ConvertStream" + Joined({fileName, params}));
    *output = nullptr;
    TakeAMoment();
    TOleStream source{TComPtr<IStream>(input)};
    State().InputPosition = source.GetPosition();
    if (State().ConvertStreamGivesNoStream) return S_OK;
    // The output is the input, read from its start.
    source.Seek(0, TSeekOrigin::soBeginning);
    auto copy = std::make_unique<TOutputStream>(source.ReadToEnd(), input);
    *output = MakeComObject<TStreamAdapter>(std::move(copy)).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG number, LONG* result) override {
    State().Calls.push_back(u"SetNumber|" + FromUtf8(std::to_string(number)));
    *result = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumber(LONG* number) override {
    *number = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG, LONG* previous) override {
    *previous = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTimeout(LONG* seconds) override {
    *seconds = 0;
    return S_OK;
  }

 protected:
  ~TFakeTabulonX() override {
    --State().LiveInstances;
    State().Releases.push_back(u"converter");
  }

 private:
  static HRESULT Answer(BSTR* out, std::u16string_view text) {
    *out = TBStr(text).Detach();
    return S_OK;
  }
};

}  // namespace

}  // namespace td::test

TD_EXPORT_CLASS_OBJECT(td::CLASS_TabulonX, td::test::TFakeTabulonX)

extern "C" {

TD_DLL_EXPORT td::test::TFakeTabulonState* FakeTabulonState() {
  return &td::test::State();
}

}  // extern "C"
