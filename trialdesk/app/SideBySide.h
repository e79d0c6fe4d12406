// Side-by-side activation: an object of a named class straight from a COM library file in a given
// folder, without any registration. The class id comes from the library's own type library, the
// object from its class factory.
#pragma once

#include <string_view>
#include <vector>

#include "trialdesk/com/ComPtr.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

// A class of a type library: its name and its class id.
struct TCoClassEntry {
  UnicodeString Name;
  CLSID ClassId;
};
// The classes of one type library, in its order; it owns the class ids.
using TCoClassList = std::vector<TCoClassEntry>;

struct TClassNameParts {
  UnicodeString LibraryFileName;  // the text before the first "." and ".dll"
  UnicodeString ClassName;        // everything after the first "."
};

// Splits "Library.Class"; both parts are empty when the name has no ".".
TClassNameParts SplitClassName(std::u16string_view classSpec);

// Fills list with the coclasses of the type library embedded in the file libraryPath (never
// registered); entries whose name or attributes cannot be read are skipped. False, with the list
// empty, when the file holds no readable type library or no coclass.
bool ListCoClasses(std::u16string_view libraryPath, TCoClassList& list);

// Releases the class ids of list and empties it.
void FreeClassList(TCoClassList& list);

// A new object of the class classSpec ("Library.Class", the class name compared ignoring case) from
// the library in folder, or from the file libraryOverride in folder when that is not empty. Null on
// any failure; raises nothing. The library stays loaded until the program ends.
TComPtr<IUnknown> CreateObjectFromDll(std::u16string_view folder, std::u16string_view classSpec,
                                      std::u16string_view libraryOverride = {});

}  // namespace td
