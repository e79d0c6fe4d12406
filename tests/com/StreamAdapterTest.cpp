/*
 * Tests the two adapters between the program's own streams and COM's IStream, one for each
 * direction. TStreamAdapter owns a stream and offers it as IStream; TOleStream wraps an IStream
 * and turns failed calls into exceptions. The tests run both over memory streams, so that sizes,
 * positions and lifetimes can be checked exactly.
 */
#include <gtest/gtest.h>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/StreamAdapters.h"

namespace td {
namespace {

// A memory stream that reports its destruction.
class TWatchedStream : public TMemoryStream {
 public:
  TWatchedStream(std::string bytes, bool& destroyed)
      : TMemoryStream(std::move(bytes)), FDestroyed(destroyed) {}
  ~TWatchedStream() override { FDestroyed = true; }

 private:
  // Refers to a flag in the test, which must outlive the stream.
  bool& FDestroyed;
};

TComPtr<IStream> AdapterOver(std::string bytes) {
  return MakeComObject<TStreamAdapter>(std::make_unique<TMemoryStream>(std::move(bytes)));
}

// Moves the position and returns the new one, counted from the start. A move of 0 from
// STREAM_SEEK_CUR only asks where the stream is.
uint64_t SeekTo(IStream& stream, int64_t move, DWORD origin) {
  ULARGE_INTEGER position;
  EXPECT_EQ(stream.Seek(MakeLargeInteger(move), origin, &position), S_OK);
  return position.QuadPart;
}

TEST(StreamAdapter, OwnsItsStreamUntilTheLastReferenceGoes) {
  bool destroyed = false;
  TComPtr<IStream> stream = MakeComObject<TStreamAdapter>(std::make_unique<TWatchedStream>("abc", destroyed));
  // Both interfaces belong to one object with one reference count, so the stream lives on after
  // the first pointer is reset.
  TComPtr<ISequentialStream> second = stream.As<ISequentialStream>();
  ASSERT_TRUE(second);
  EXPECT_TRUE(stream.As<IUnknown>());
  stream.Reset();
  EXPECT_FALSE(destroyed);
  second.Reset();
  EXPECT_TRUE(destroyed);
}

TEST(StreamAdapter, ReadsWritesAndSeeksLikeAComStream) {
  TComPtr<IStream> stream = AdapterOver("hello");
  EXPECT_EQ(SeekTo(*stream, 0, STREAM_SEEK_END), 5u);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(" world", 6, &written), S_OK);
  EXPECT_EQ(written, 6u);
  // Five characters and six more make 11, so five back from the end is 6, where "world" begins.
  EXPECT_EQ(SeekTo(*stream, -5, STREAM_SEEK_CUR), 6u);
  char buffer[16] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "world");
  // Reading at the end is a success with a count of 0, so callers must look at the count and not
  // only at the result.
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(read, 0u) << "at the end";

  ULARGE_INTEGER position;
  // With 11 bytes, 12 back from the end would be position -1. The next call passes an origin one
  // beyond STREAM_SEEK_END.
  EXPECT_EQ(stream->Seek(MakeLargeInteger(-12), STREAM_SEEK_END, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(0), 3, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(SeekTo(*stream, 0, STREAM_SEEK_CUR), 11u) << "a refused seek leaves the position";

  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 11u);
  EXPECT_EQ(stat.pwcsName, nullptr);
}

TEST(StreamAdapter, SetSizeTruncatesAndExtendsWithZeros) {
  TComPtr<IStream> stream = AdapterOver("abcdef");
  ASSERT_EQ(stream->SetSize(MakeULargeInteger(2)), S_OK);
  // Growing again after the cut must give zeros, not the old "cd".
  ASSERT_EQ(stream->SetSize(MakeULargeInteger(4)), S_OK);
  SeekTo(*stream, 0, STREAM_SEEK_SET);
  char buffer[8];
  ULONG read = 0;
  stream->Read(buffer, sizeof buffer, &read);
  EXPECT_EQ(std::string(buffer, read), std::string("ab\0\0", 4));
}

TEST(StreamAdapter, CopyToCopiesFromThePositionUpToTheCount) {
  TComPtr<IStream> source = AdapterOver(std::string(200000, 'x') + "tail");
  TComPtr<IStream> target = AdapterOver("");
  SeekTo(*source, 4, STREAM_SEEK_SET);
  ULARGE_INTEGER read, written;
  // The largest possible count means copying up to the end: 200004 bytes less the 4 skipped leave
  // 200000.
  ASSERT_EQ(source->CopyTo(target.Get(), MakeULargeInteger(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 200000u);
  EXPECT_EQ(written.QuadPart, 200000u);
  EXPECT_EQ(source->CopyTo(nullptr, MakeULargeInteger(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST(OleStream, ReadsAndWritesThroughAComStreamWithoutOwningIt) {
  bool destroyed = false;
  TComPtr<IStream> com = MakeComObject<TStreamAdapter>(std::make_unique<TWatchedStream>("", destroyed));
  {
    TOleStream stream(com);
    stream.WriteBuffer("converted document");
    EXPECT_EQ(stream.GetSize(), 18);
    // "converted " takes 10 of the 18 bytes, so reading from here gives "document".
    stream.SetPosition(10);
    EXPECT_EQ(stream.ReadToEnd(), "document");
  }
  EXPECT_FALSE(destroyed) << "the wrapper holds a reference only while it lives";
  TOleStream again(com);
  // The wrapper's own reference keeps the stream alive after the last outside pointer is gone.
  com.Reset();
  EXPECT_EQ(again.Seek(0, TSeekOrigin::soEnd), 18);
}

TEST(OleStream, RaisesTheComErrorOfAFailedCall) {
  TOleStream stream(AdapterOver("abc"));
  try {
    // The wrapper passes the refused seek on as an exception that keeps the original code.
    stream.Seek(-1, TSeekOrigin::soBeginning);
    FAIL() << "no error raised";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.ErrorCode(), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(error.Message(), SystemMessageOrCode(STG_E_INVALIDFUNCTION));
  }
}

}  // namespace
}  // namespace td
