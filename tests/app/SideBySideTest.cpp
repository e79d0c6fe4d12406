/*
 * Checks that an object can be created straight from a library file, named as "Library.Class",
 * without any test registering the class first. The tests follow the steps involved: splitting the
 * name, listing the coclasses of a library's type library, then creating the object from a folder
 * and a name. Listing reports failure by its result and an empty list, creation by an empty
 * pointer. The library fixtures are expected in the program folder, while broken files are written
 * to a temporary one.
 */
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "trialdesk/app/SideBySide.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/TypeLibImage.h"
#include "trialdesk/platform/Paths.h"

namespace td {
namespace {

using test::TempDir;
using test::WriteBytes;

// Writes a bare type library naming the class TabulonX: it can be read, but not loaded as a library.
void WriteTypeLibraryOnly(const std::filesystem::path& file) {
#ifdef TD_TYPE_LIBRARY_FILE
  // Without options copy_file fails when the target exists, so the file must be a new one.
  std::filesystem::copy_file(TD_TYPE_LIBRARY_FILE, file);  // the component's compiled type library
#else
  static constexpr typelib::TTypeDesc kImageTypes[] = {{TKIND_COCLASS, CLASS_TabulonX, "TabulonX"}};
  static constexpr typelib::TLibraryDesc kImageLibrary{"Image", GUID_NULL, 1, 0, kImageTypes};
  // The image is built at compile time. Its size is a template argument, so ImageSize has to be
  // given the same description as BuildImage.
  static constexpr auto kImage = typelib::BuildImage<typelib::ImageSize(kImageLibrary)>(kImageLibrary);
  WriteBytes(file, std::string_view(reinterpret_cast<const char*>(kImage.data()), kImage.size()));
#endif
}

TEST(SplitClassName, SplitsAtTheFirstDot) {
  struct Case {
    std::u16string_view ClassSpec, Library, Class;
  };
  // A name without a dot yields two empty parts, but once there is a dot the library part gets its
  // ".dll" even when nothing precedes it, as in ".Class".
  const Case cases[] = {
      {u"Tabulon.TabulonX", u"Tabulon.dll", u"TabulonX"},
      {u"Lib.Outer.Inner", u"Lib.dll", u"Outer.Inner"},
      {u".Class", u".dll", u"Class"},
      {u"Lib.", u"Lib.dll", u""},
      {u"NoDot", u"", u""},
      {u"", u"", u""},
  };
  for (const auto& [classSpec, library, className] : cases) {
    const TClassNameParts parts = SplitClassName(classSpec);
    EXPECT_EQ(parts.LibraryFileName, library) << ToUtf8(classSpec);
    EXPECT_EQ(parts.ClassName, className) << ToUtf8(classSpec);
  }
}

TEST(ListCoClasses, ListsOnlyTheCoclassesInTheirOrder) {
  TCoClassList list;
  ASSERT_TRUE(ListCoClasses(ProgramFolder() + u"Cased.dll", list));
  ASSERT_EQ(list.size(), 2u);  // the interface entry before them is skipped
  EXPECT_EQ(list[0].Name, u"tabulonx");
  EXPECT_EQ(GuidToString(list[0].ClassId), "{6B1A3C58-2D0E-4F7A-9C21-5E8D4B7F0A13}");
  EXPECT_EQ(list[1].Name, u"Unserved");
  // Emptying the list here lets the same variable serve the next call.
  FreeClassList(list);
  EXPECT_TRUE(list.empty());

  ASSERT_TRUE(ListCoClasses(ProgramFolder() + u"Tabulon.dll", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, u"TabulonX");
  EXPECT_EQ(list[0].ClassId, CLASS_TabulonX);
}

TEST(ListCoClasses, IsEmptyWithoutAReadableTypeLibrary) {
  const TempDir dir;
  WriteBytes(dir.File("Text.dll"), "not a library");
  for (const UnicodeString& path : {ProgramFolder() + u"NoTypeLib.dll", dir.Name("Text.dll"),
                                    dir.Name("None.dll"), FromUtf8(dir.Path().string())}) {
    // The list starts with a stale entry, so a failing call must clear it and not merely leave it
    // untouched.
    TCoClassList list{{u"stale", GUID_NULL}};
    EXPECT_FALSE(ListCoClasses(path, list)) << ToUtf8(path);
    EXPECT_TRUE(list.empty()) << ToUtf8(path);
  }
}

TEST(CreateObjectFromDll, CreatesTheComponentFromTheProgramFolder) {
  // The type library spells the class "TabulonX", so the other two spellings succeed only if case
  // is ignored.
  for (const std::u16string_view classSpec :
       {u"Tabulon.TabulonX", u"Tabulon.TABULONX", u"Tabulon.tabulonx"}) {
    const TComPtr<IUnknown> object = CreateObjectFromDll(ProgramFolder(), classSpec);
    ASSERT_TRUE(object) << ToUtf8(classSpec);
    EXPECT_TRUE(object.As<ITabulonX>()) << ToUtf8(classSpec);
  }
  // The folder without its trailing delimiter works as well.
  EXPECT_TRUE(CreateObjectFromDll(RemoveTrailingDelimiter(ProgramFolder()), u"Tabulon.TabulonX"));
}

// The last argument replaces the library name taken from the class name: "Tabulon.TabulonX" alone
// would lead to Tabulon.dll, but here its "TabulonX" is looked up in Cased.dll.
TEST(CreateObjectFromDll, MatchesAClassSpelledInAnotherCaseInTheTypeLibrary) {
  // Cased.dll's type library names its class "tabulonx".
  const TComPtr<IUnknown> object = CreateObjectFromDll(ProgramFolder(), u"Tabulon.TabulonX", u"Cased.dll");
  ASSERT_TRUE(object);
  EXPECT_FALSE(object.As<ITabulonX>());  // the fixture's own object, not the converter
}

TEST(CreateObjectFromDll, YieldsNoneForEveryFailure) {
  const TempDir dir;
  WriteBytes(dir.File("Text.dll"), "not a library");
  WriteTypeLibraryOnly(dir.File("Image.dll"));
  TCoClassList imageClasses;
  // Proves that the image's type library is readable, so the image case below fails at loading the
  // file and not at finding the class.
  ASSERT_TRUE(ListCoClasses(dir.Name("Image.dll"), imageClasses));
  struct Case {
    const char* What;
    UnicodeString Folder;
    std::u16string_view ClassSpec, Override;
  };
  // An empty Override keeps the library name from ClassSpec. Each case is meant to break at a
  // different step: "Unserved", for instance, is listed in the type library of Cased.dll, so the
  // lookup succeeds and the refusal comes from the factory.
  const Case cases[] = {
      {"a class name without a dot", ProgramFolder(), u"TabulonX", u""},
      {"a library without an embedded type library", ProgramFolder(), u"Tabulon.TabulonX", u"NoTypeLib.dll"},
      {"a library without DllGetClassObject", ProgramFolder(), u"Tabulon.TabulonX", u"NoFactory.dll"},
      {"a class the factory refuses", ProgramFolder(), u"Fixture.Unserved", u"Cased.dll"},
      {"a class the type library lacks", ProgramFolder(), u"Tabulon.Other", u""},
      {"a missing library", FromUtf8(dir.Path().string()), u"Tabulon.TabulonX", u""},
      {"a file that is no library", FromUtf8(dir.Path().string()), u"Text.TabulonX", u""},
      {"a type library image that cannot be loaded", FromUtf8(dir.Path().string()), u"Image.TabulonX", u""},
      {"an empty class name", ProgramFolder(), u"", u""},
  };
  // Failure has to come back as an empty pointer; an exception would end the loop and fail the
  // test.
  for (const Case& c : cases) EXPECT_FALSE(CreateObjectFromDll(c.Folder, c.ClassSpec, c.Override)) << c.What;
}

}  // namespace
}  // namespace td
