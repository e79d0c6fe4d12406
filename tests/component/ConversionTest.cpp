// Real conversions through the installed office suite: slow (seconds each), so there are few of them.
#include <gtest/gtest.h>

#include "com/StreamAdapters.h"
#include "platform/Classes.h"
#include "tests/component/TabulonLoader.h"
#include "tests/support/TempDir.h"

namespace td {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr std::string_view kSpreadsheet = "Item,Count\nApples,3\nPears,5\n";

TComPtr<ITabulonX> ConverterWithOffice() {
  TComPtr<ITabulonX> tabulon = test::NewTabulonX();
  LONG installed = 0;
  OleCheck(tabulon->IsConverterInstalled(&installed));
  if (!installed) throw Exception("LibreOffice is not installed (scripts/install-deps.sh installs it)");
  return tabulon;
}

std::string ConvertStream(std::u16string_view fileName, std::u16string_view params) {
  auto memory = std::make_unique<TMemoryStream>();
  memory->WriteBuffer(kSpreadsheet);
  const TComPtr<IStream> input = MakeComObject<TStreamAdapter>(std::move(memory));
  TComPtr<IStream> output;
  OleCheck(ConverterWithOffice()->ConvertStream(input.Get(), TBStr(fileName).Get(), TBStr(params).Get(),
                                                output.Put()));
  if (!output) throw Exception("no output stream");
  return TOleStream(output).ReadToEnd();
}

TEST(Conversion, ConvertsASpreadsheetFileToPdf) {
  const TempDir dir;
  WriteBytes(dir.File("Source.csv"), kSpreadsheet);
  const TComPtr<ITabulonX> tabulon = ConverterWithOffice();
  OleCheck(tabulon->Convert(TBStr(dir.Name("Source.csv")).Get(), TBStr(dir.Name("Dest.PDF")).Get(),
                            TBStr(u"-cpdf").Get()));
  EXPECT_EQ(ReadBytes(dir.File("Dest.PDF")).substr(0, 4), "%PDF");
}

TEST(Conversion, ConvertsASpreadsheetStreamToPdf) {
  EXPECT_EQ(ConvertStream(u"Source.csv", u"-cpdf").substr(0, 4), "%PDF");
}

TEST(Conversion, ConvertsASpreadsheetStreamToATextDocument) {
  const std::string document = ConvertStream(u"Z:\\0\\Test.csv", u"-c DOC");
  EXPECT_EQ(document.substr(0, 2), "PK");  // a zip package
  EXPECT_NE(document.find("word/document.xml"), std::string::npos);
}

}  // namespace
}  // namespace td
