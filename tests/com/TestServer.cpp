// A small in-process server for the COM tests: an embedded type library, a class factory and the
// registration entry points, loaded through the real dynamic loader.
#include "tests/com/TestServer.h"

#include "trialdesk/com/ClassFactory.h"
#include "trialdesk/com/ClassRegistry.h"
#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/Libraries.h"
#include "trialdesk/com/TypeLibImage.h"

namespace td::test {
namespace {

// The interface comes first and the class second. Readers that want only classes have to go by the
// kind, not the position.
constexpr typelib::TTypeDesc kTypes[] = {
    {TKIND_INTERFACE, uuidof<ITestThing>(), "ITestThing", "The test interface"},
    {TKIND_COCLASS, CLSID_TestThing, "TestThing", "The test class", TYPEFLAG_FCANCREATE},
};
constexpr typelib::TLibraryDesc kLibrary{"TestServerLib", LIBID_TestServer, 2, 5, kTypes, "Test server"};
TD_EMBED_TYPE_LIBRARY(kLibrary);

class TTestThing : public TComObject<ITestThing> {
 public:
  HRESULT STDMETHODCALLTYPE Add(INT a, INT b, INT* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fail(HRESULT code, LPCOLESTR description) override {
    // Without a description the thread's error object is cleared, so a caller cannot mistake an
    // older one for the reason of this failure.
    if (!description) {
      SetErrorInfo(0, nullptr);
      return code;
    }
    return SetErrorDescription(code, description, uuidof<ITestThing>(), u"TestServer");
  }

 protected:
  // Protected, so the object cannot be deleted or put on the stack from outside; it goes when its
  // references do.
  ~TTestThing() override = default;
};

}  // namespace
}  // namespace td::test

TD_EXPORT_CLASS_OBJECT(td::test::CLSID_TestThing, td::test::TTestThing)

extern "C" td::HRESULT DllRegisterServer() {
  // The address of a function in this module tells which file it was loaded from. Without a path
  // there is nothing to register, hence the error.
  const std::string self = td::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer));
  if (self.empty()) return td::SELFREG_E_CLASS;
  return td::RegisterInprocServer(td::test::CLSID_TestThing, self);
}

extern "C" td::HRESULT DllUnregisterServer() {
  // Needs only the class id, so it works without knowing the module's path.
  return td::UnregisterInprocServer(td::test::CLSID_TestThing);
}
