/*
 * Translates between two stream styles: TStreamAdapter serves COM callers from a platform stream,
 * and TOleStream serves platform callers from a COM stream. In the first direction exceptions and
 * negative counts turn into STG_E codes through StreamCall; in the second, failed codes turn into
 * exceptions through OleCheck. Neither class keeps a position of its own: reads, writes and seeks
 * all move the position of the wrapped stream.
 */
#include "trialdesk/com/StreamAdapters.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "trialdesk/com/SafeCall.h"

namespace td {

namespace {

// Runs a stream operation; an exception from the platform stream becomes failure.
template <typename Body>
HRESULT StreamCall(HRESULT failure, Body&& body) noexcept {
  // The false makes std::bad_alloc answer failure too, so each operation has a single code for
  // whatever was thrown.
  return GuardedCode(failure, std::forward<Body>(body), false);
}

}  // namespace

TStreamAdapter::TStreamAdapter(std::unique_ptr<TStream> stream) : FStream(std::move(stream)) {
  // Refused here so that the methods can use FStream without testing it.
  if (!FStream) throw Exception("The stream adapter needs a stream");
}

HRESULT TStreamAdapter::Read(void* buffer, ULONG count, ULONG* read) {
  return StreamCall(STG_E_READFAULT, [&] {
    // Zeroed before any check, so a failed call reports no bytes instead of leaving the caller's
    // old value.
    if (read) *read = 0;
    if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
    const int64_t n = FStream->Read(buffer, count);
    if (n < 0) return STG_E_READFAULT;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  });
}

HRESULT TStreamAdapter::Write(const void* buffer, ULONG count, ULONG* written) {
  return StreamCall(STG_E_WRITEFAULT, [&] {
    if (written) *written = 0;
    if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
    const int64_t n = FStream->Write(buffer, count);
    if (n < 0) return STG_E_WRITEFAULT;
    if (written) *written = static_cast<ULONG>(n);
    // A short write is an error to COM callers, yet written already holds the part that was
    // stored.
    return n == count ? S_OK : STG_E_MEDIUMFULL;
  });
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  return StreamCall(STG_E_SEEKERROR, [&] {
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    // The target is worked out as an absolute position. With a size of 100, a move of -30 from the
    // end gives 70, while -101 gives -1 and is refused before the stream is touched.
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = FStream->GetPosition();
    if (origin == STREAM_SEEK_END) base = FStream->GetSize();
    int64_t target = 0;
    // A position before the start is refused, as the system's streams do; the position stays.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    const int64_t reached = FStream->Seek(target, TSeekOrigin::soBeginning);
    if (newPosition) newPosition->QuadPart = static_cast<uint64_t>(reached);
    return S_OK;
  });
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER newSize) {
  return StreamCall(STG_E_MEDIUMFULL, [&] {
    // A larger value would turn negative in the signed size that the platform stream takes.
    if (newSize.QuadPart > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return STG_E_INVALIDFUNCTION;
    return FStream->SetSize(static_cast<int64_t>(newSize.QuadPart)) ? S_OK : STG_E_INVALIDFUNCTION;
  });
}

HRESULT TStreamAdapter::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                               ULARGE_INTEGER* written) {
  return StreamCall(STG_E_READFAULT, [&] {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    constexpr uint64_t kChunk = 1 << 16;
    std::vector<char> chunk(kChunk);
    uint64_t left = count.QuadPart;
    // A count beyond the end is allowed: with 100000 bytes left and full reads, the rounds take
    // 65536 and 34464 bytes, then a read of 0 ends the loop with S_OK.
    while (left > 0) {
      const int64_t n = FStream->Read(chunk.data(), static_cast<int64_t>(std::min(left, kChunk)));
      if (n <= 0) break;
      if (read) read->QuadPart += static_cast<uint64_t>(n);
      ULONG taken = 0;
      const HRESULT result = target->Write(chunk.data(), static_cast<ULONG>(n), &taken);
      // Added before the result is tested, so that a failing write still reports what it took.
      if (written) written->QuadPart += taken;
      if (FAILED(result)) return result;
      left -= static_cast<uint64_t>(n);
    }
    return S_OK;
  });
}

HRESULT TStreamAdapter::Commit(DWORD) {
  return S_OK;
}

// Not transacted: there is nothing to revert.
HRESULT TStreamAdapter::Revert() {
  return S_OK;
}

HRESULT TStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT TStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT TStreamAdapter::Stat(STATSTG* stat, DWORD flags) {
  return StreamCall(STG_E_READFAULT, [&] {
    // The structure is cleared before it is filled, so the name stays null whichever flag the
    // caller passes.
    if (!stat) return STG_E_INVALIDPOINTER;
    if (flags > STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<uint64_t>(FStream->GetSize());
    return S_OK;
  });
}

HRESULT TStreamAdapter::Clone(IStream** clone) {
  // The out pointer is cleared although the call is refused, so the caller cannot release a stale
  // one.
  if (clone) *clone = nullptr;
  return STG_E_INVALIDFUNCTION;
}

TOleStream::TOleStream(TComPtr<IStream> stream) : FStream(std::move(stream)) {}

int64_t TOleStream::Read(void* buffer, int64_t count) {
  // Also keeps a negative count from becoming a huge unsigned one in the cast below.
  if (count <= 0) return 0;
  ULONG read = 0;
  const auto wanted = static_cast<ULONG>(std::min<int64_t>(count, std::numeric_limits<ULONG>::max()));
  OleCheck(FStream->Read(buffer, wanted, &read));
  // Clamped, so that a COM stream reporting more than was asked cannot make the caller run past
  // its buffer.
  return std::min<int64_t>(read, wanted);
}

int64_t TOleStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  // COM counts are 32-bit, so a larger buffer goes out in several calls; Read makes one call and
  // may return less than asked.
  while (total < count) {
    const auto wanted =
        static_cast<ULONG>(std::min<int64_t>(count - total, std::numeric_limits<ULONG>::max()));
    ULONG written = 0;
    OleCheck(FStream->Write(bytes + total, wanted, &written));
    // Without this a stream that succeeds but takes nothing would keep the loop running forever.
    if (written == 0) break;
    total += std::min<int64_t>(written, wanted);
  }
  return total;
}

int64_t TOleStream::Seek(int64_t offset, TSeekOrigin origin) {
  DWORD comOrigin = STREAM_SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) comOrigin = STREAM_SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) comOrigin = STREAM_SEEK_END;
  ULARGE_INTEGER position;
  OleCheck(FStream->Seek(MakeLargeInteger(offset), comOrigin, &position));
  return static_cast<int64_t>(position.QuadPart);
}

}  // namespace td
