// A set of the members of a small enumeration, like the platform's "set of" types.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace td {

template <typename Enum>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<Enum> members) {
    for (const Enum m : members) FBits |= Bit(m);
  }
  constexpr bool Contains(Enum m) const { return (FBits & Bit(m)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet operator+(TSet other) const { return FromBits(FBits | other.FBits); }
  constexpr TSet operator-(TSet other) const { return FromBits(FBits & ~other.FBits); }
  constexpr bool operator==(const TSet&) const = default;
  constexpr uint32_t Bits() const { return FBits; }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }

 private:
  static constexpr uint32_t Bit(Enum m) { return uint32_t{1} << static_cast<unsigned>(m); }
  uint32_t FBits = 0;
};

}  // namespace td
