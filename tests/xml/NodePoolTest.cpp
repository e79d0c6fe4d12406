// The pages that nodes, tables and records come from: a page must stay while any slot in it is in use,
// whichever thread cut or frees the slots, and its memory must not be handed out again before that.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "trialdesk/xml/detail/NodePool.h"

namespace td {
namespace {

constexpr size_t kSlotSize = 64;
constexpr int kSlots = 3000;  // several pages

std::vector<void*> TakeSlots(int count, unsigned char pattern) {
  std::vector<void*> slots;
  for (int i = 0; i < count; ++i) {
    slots.push_back(AllocatePooled(kSlotSize));
    std::memset(slots.back(), pattern, kSlotSize);
  }
  return slots;
}

bool Holds(const void* slot, unsigned char pattern) {
  const auto* bytes = static_cast<const unsigned char*>(slot);
  for (size_t i = 0; i < kSlotSize; ++i)
    if (bytes[i] != pattern) return false;
  return true;
}

void FreeSlots(const std::vector<void*>& slots) {
  for (void* slot : slots) FreePooled(slot, kSlotSize);
}

TEST(NodePool, SlotsOutliveTheirThreadAndPagesGoOnlyWithTheirLastSlot) {
  std::vector<void*> built;
  std::thread([&] { built = TakeSlots(kSlots, 0xA5); }).join();  // the thread lets go of its page
  // Every slot but one on each page goes; the ones left must keep their pages.
  std::vector<void*> kept;
  for (size_t i = 0; i < built.size(); ++i) {
    if (i % 500 == 499) {
      kept.push_back(built[i]);
    } else {
      FreePooled(built[i], kSlotSize);
    }
  }
  const std::vector<void*> later = TakeSlots(kSlots, 0x5A);  // would reuse any page freed too early
  for (const void* slot : kept) EXPECT_TRUE(Holds(slot, 0xA5));
  FreeSlots(kept);

  // Slots of the page this thread is still cutting, freed by another thread.
  std::thread([&] { FreeSlots(later); }).join();
  const std::vector<void*> more = TakeSlots(kSlots, 0x3C);
  const std::vector<void*> again = TakeSlots(10, 0xC3);
  for (const void* slot : more) EXPECT_TRUE(Holds(slot, 0x3C));
  FreeSlots(more);
  FreeSlots(again);
}

// Frees counted in a batch reach their pages when the frees move to another page and when the batch
// closes, also for a batch opened within another. One free counted too many frees a page that still
// has a slot in use; one too few leaves a page behind (the leak checker reports it).
TEST(NodePool, BatchedFreesReachTheirPagesExactly) {
  std::vector<void*> built;
  std::thread([&] { built = TakeSlots(kSlots, 0xA5); }).join();
  std::vector<void*> kept;
  {
    const TPoolReleaseBatch batch;
    // From both ends in turn, so that consecutive frees change pages.
    for (size_t low = 0, high = built.size() - 1; low < high; ++low, --high) {
      for (const size_t i : {low, high}) {
        if (i % 500 == 250) {
          kept.push_back(built[i]);
        } else if (i % 3 == 0) {
          const TPoolReleaseBatch inner;
          FreePooled(built[i], kSlotSize);
        } else {
          FreePooled(built[i], kSlotSize);
        }
      }
    }
  }
  const std::vector<void*> later = TakeSlots(kSlots, 0x5A);  // would reuse any page freed too early
  for (const void* slot : kept) EXPECT_TRUE(Holds(slot, 0xA5));
  FreeSlots(kept);
  FreeSlots(later);
}

// Frees counted in a batch on one thread and frees of the same pages' other slots on another: each
// page goes once, when the last of them lets go (a page freed twice or left behind is reported by the
// sanitizer or the leak checker).
TEST(NodePool, BatchedFreesMeetAnotherThreadsFreesOfTheSamePages) {
  std::vector<void*> built;
  std::thread([&] { built = TakeSlots(kSlots, 0xA5); }).join();
  std::vector<void*> counted;
  std::vector<void*> elsewhere;
  for (size_t i = 0; i < built.size(); ++i) (i % 2 == 0 ? counted : elsewhere).push_back(built[i]);
  std::vector<void*> later;
  {
    const TPoolReleaseBatch batch;
    FreeSlots(counted);
    std::thread([&] { FreeSlots(elsewhere); }).join();
    later = TakeSlots(kSlots, 0x5A);
  }
  const std::vector<void*> more = TakeSlots(kSlots, 0x3C);  // reuses the pages the batch let go
  for (const void* slot : later) EXPECT_TRUE(Holds(slot, 0x5A));
  FreeSlots(later);
  FreeSlots(more);
}

// Room taken beside a slot (for texts an attribute table's records borrow) is never cut for another slot,
// and only the page the thread cuts from gives it.
TEST(NodePool, RoomTakenBesideASlotIsNeverHandedOutAgain) {
  void* const owner = AllocatePooled(kSlotSize);
  auto* const room = static_cast<unsigned char*>(TakeFromPageOf(owner, kSlotSize));
  if (room == nullptr) {
    FreePooled(owner, kSlotSize);
    GTEST_SKIP() << "built without the pool: nothing is taken beside a slot";
  }
  std::memset(room, 0x7E, kSlotSize);
  const std::vector<void*> others = TakeSlots(kSlots, 0xA5);  // the rest of the page, then new pages
  for (const void* other : others) {
    const auto* bytes = static_cast<const unsigned char*>(other);
    EXPECT_TRUE(bytes + kSlotSize <= room || bytes >= room + kSlotSize);
  }
  EXPECT_TRUE(Holds(room, 0x7E));
  EXPECT_EQ(TakeFromPageOf(owner, kSlotSize), nullptr);  // the thread now cuts from a later page
  FreeSlots(others);
  FreePooled(owner, kSlotSize);
}

}  // namespace
}  // namespace td
