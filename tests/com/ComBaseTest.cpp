/*
 * Exercises the parts that COM classes are built from, with no registration or library involved:
 * GUID text, reference counts, interface lookup and the passage between exceptions and result
 * codes. A few tiny interfaces and one object that implements them serve as material; the object
 * raises a flag when destroyed, which shows when the last reference has gone. GuardedCall and
 * OleCheck are opposites: one turns exceptions into codes, the other turns failure codes into
 * exceptions.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/ComPtr.h"
#include "trialdesk/com/SafeCall.h"

namespace td {
namespace {

TEST(Guid, RegistryTextFormRoundTrips) {
  // Being constexpr, the text is parsed during compilation. The lower-case digits come back in
  // upper case.
  constexpr GUID guid = MakeGuid("{9018e087-5B45-4689-8F97-9AD97F453A7B}");
  EXPECT_EQ(guid.Data1, 0x9018E087u);
  EXPECT_EQ(guid.Data2, 0x5B45);
  EXPECT_EQ(guid.Data4[7], 0x7B);
  EXPECT_EQ(GuidToString(guid), "{9018E087-5B45-4689-8F97-9AD97F453A7B}");
  EXPECT_EQ(StringToGuid(GuidToString(guid)), guid);
}

TEST(Guid, MalformedTextIsRefused) {
  // Each text breaks one rule: empty, no braces, a digit short, a G among the digits, a plus for a
  // hyphen.
  for (const char* text :
       {"", "9018E087-5B45-4689-8F97-9AD97F453A7B", "{9018E087-5B45-4689-8F97-9AD97F453A7}",
        "{9018E087-5B45-4689-8F97-9AD97F453A7G}", "{9018E087+5B45-4689-8F97-9AD97F453A7B}"}) {
    EXPECT_FALSE(TryStringToGuid(text).has_value()) << text;
    EXPECT_THROW(StringToGuid(text), Exception) << text;
  }
}

struct IAlpha : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{11111111-0000-0000-0000-000000000001}");
  virtual int STDMETHODCALLTYPE Alpha() = 0;

 protected:
  // Protected and not virtual, so nobody can delete through the interface; the object ends by
  // Release alone.
  ~IAlpha() = default;
};

// TSample lists this interface but not IAlpha, so a query for IAlpha has to be answered through
// the base.
struct IAlphaPlus : IAlpha {
  using Base = IAlpha;
  static constexpr GUID Iid = MakeGuid("{11111111-0000-0000-0000-000000000002}");
  virtual int STDMETHODCALLTYPE Plus() = 0;

 protected:
  ~IAlphaPlus() = default;
};

struct IBeta : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{11111111-0000-0000-0000-000000000003}");
  virtual int STDMETHODCALLTYPE Beta() = 0;

 protected:
  ~IBeta() = default;
};

// TSample does not implement it, which makes it the query that must fail.
struct IOther : IUnknown {
  static constexpr GUID Iid = MakeGuid("{11111111-0000-0000-0000-000000000004}");

 protected:
  ~IOther() = default;
};

class TSample : public TComObject<IAlphaPlus, IBeta> {
 public:
  explicit TSample(bool* destroyed) : FDestroyed(destroyed) {}
  int STDMETHODCALLTYPE Alpha() override { return 1; }
  int STDMETHODCALLTYPE Plus() override { return 2; }
  int STDMETHODCALLTYPE Beta() override { return 3; }

 private:
  // Private, so a TSample can be neither a local variable nor deleted from outside. The flag must
  // outlive the object.
  ~TSample() override { *FDestroyed = true; }
  bool* FDestroyed;
};

TEST(ComObject, CountStartsAtZeroAndTheObjectGoesWithItsLastReference) {
  bool destroyed = false;
  {
    TComPtr<TSample> sample = MakeComObject<TSample>(&destroyed);
    EXPECT_EQ(sample->RefCount(), 1u);
    // Copying to a base interface adds a reference; the move below only hands it over, so the
    // count stays at 2.
    TComPtr<IAlpha> alpha = sample;
    EXPECT_EQ(sample->RefCount(), 2u);
    TComPtr<IAlpha> moved = std::move(alpha);
    EXPECT_EQ(sample->RefCount(), 2u);
    sample.Reset();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(moved->Alpha(), 1);
  }
  EXPECT_TRUE(destroyed);
}

TEST(ComObject, QueryInterfaceAnswersItsInterfacesTheirBasesAndIUnknown) {
  bool destroyed = false;
  TComPtr<IAlphaPlus> object(MakeComObject<TSample>(&destroyed));
  EXPECT_EQ(object.As<IAlpha>()->Alpha(), 1);
  EXPECT_EQ(object.As<IBeta>()->Beta(), 3);
  EXPECT_TRUE(object.As<IUnknown>());
  // Both interfaces derive from IUnknown separately, yet COM demands the same IUnknown pointer
  // whichever one is asked.
  EXPECT_EQ(object.As<IUnknown>().Get(), object.As<IBeta>().As<IUnknown>().Get());  // one identity
  EXPECT_FALSE(object.As<IOther>());
  // Starts non-null, so the null check below proves that a failed query clears the result.
  void* raw = &raw;
  EXPECT_EQ(object->QueryInterface(uuidof<IOther>(), &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(object->QueryInterface(uuidof<IBeta>(), nullptr), E_POINTER);
  EXPECT_THROW(object.AsChecked<IOther>(), EIntfCastError);
}

TEST(ComPtr, AttachDetachAndPutHandOverReferencesExplicitly) {
  bool destroyed = false;
  TComPtr<TSample> owner = MakeComObject<TSample>(&destroyed);
  // Detach gives up the pointer without releasing it, so raw now carries the single reference
  // until Attach adopts it, again without adding one.
  TSample* raw = owner.Detach();
  EXPECT_FALSE(owner);
  EXPECT_EQ(raw->RefCount(), 1u);
  TComPtr<IBeta> beta;
  EXPECT_EQ(raw->QueryInterface(uuidof<IBeta>(), beta.PutVoid()), S_OK);
  EXPECT_EQ(raw->RefCount(), 2u);
  TComPtr<TSample> adopted;
  adopted.Attach(raw);
  EXPECT_EQ(raw->RefCount(), 2u);
  // The count falls from 2 to 1 here and to 0 on the next line, which destroys the object.
  beta = nullptr;
  adopted = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST(GuardedCall, EveryExceptionBecomesAFailureCode) {
  EXPECT_EQ(GuardedCall([] {}), S_OK);
  EXPECT_EQ(GuardedCall([] { throw Exception("x"); }), E_UNEXPECTED);
  EXPECT_EQ(GuardedCall([] { throw std::runtime_error("x"); }), E_UNEXPECTED);
  EXPECT_EQ(GuardedCall([] { throw 42; }), E_UNEXPECTED);
  int out = 7;
  EXPECT_EQ(GuardedCall(&out, [] { return 5; }), S_OK);
  EXPECT_EQ(out, 5);
  // When the call throws, the output keeps its earlier value, here 5.
  EXPECT_EQ(GuardedCall(&out, []() -> int { throw Exception("x"); }), E_UNEXPECTED);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(GuardedCall(static_cast<int*>(nullptr), [] { return 1; }), E_POINTER);
}

TEST(OleCheck, RaisesTheSystemMessageOrTheOleErrorText) {
  // S_FALSE is a success code, so it is returned and nothing is raised.
  EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
  try {
    OleCheck(E_UNEXPECTED);
    FAIL();
  } catch (const EOleException& error) {
    EXPECT_EQ(error.Message(), SystemMessageOrCode(E_UNEXPECTED));
    EXPECT_EQ(error.ErrorCode(), E_UNEXPECTED);
  }
  EXPECT_EQ(ComErrorText(REGDB_E_CLASSNOTREG), SystemMessageOrCode(REGDB_E_CLASSNOTREG));
  EXPECT_EQ(ComErrorText(MakeHResult(0x8123ABCD)), "OLE error 8123ABCD");
}

}  // namespace
}  // namespace td
