#include "formats/io/LzwEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace pictavel::platform {
namespace {

constexpr int kClearCode = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
constexpr int kCodeCount = 1 << kMaxBits;
// The table starts over once code 4093 is given out, as libtiff's does:
// the reader then never has to widen codes past 12 bits.
constexpr int kTableFull = kCodeCount - 2;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The code table is a hash table small enough to stay in the cache (a
// table indexed by prefix and byte directly takes 2 MiB, and a lookup that
// misses the cache costs more than a few probes). An entry holds the
// string's key (prefix code and last byte) above its code; 0 is free, as
// no string gets code 0.
constexpr int kTableBits = 14;
constexpr std::uint32_t kTableMask = (1u << kTableBits) - 1;

std::uint32_t Key(int prefix, std::uint8_t byte) {
  return static_cast<std::uint32_t>(prefix) << 8 | byte;
}

// The byte spread over the bits above most prefixes: strings of one prefix
// land apart, and a shift and an exclusive or are all a lookup waits for.
std::uint32_t Home(int prefix, std::uint8_t byte) {
  return (static_cast<std::uint32_t>(byte) << (kTableBits - 8) ^ static_cast<std::uint32_t>(prefix)) & kTableMask;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// How many bytes from `p` on (before `end`) equal `byte`.
std::size_t RunLength(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t byte) {
  const std::uint8_t* start = p;
  const std::uint64_t pattern = byte * kEveryByte;
  for (; end - p >= 8; p += 8) {
    const std::uint64_t differ = Load64(p) ^ pattern;
    if (differ == 0) continue;
    const int sameBits =
        std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
    return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(sameBits / 8);
  }
  while (p < end && *p == byte) ++p;
  return static_cast<std::size_t>(p - start);
}

}  // namespace

struct LzwEncoder::State {
  // Open addressing with linear probing; starting over clears the entries
  // given out, not the whole table.
  std::uint32_t table[1u << kTableBits] = {};
  std::uint16_t placeOf[kCodeCount] = {};  // where each code given out sits in `table`
  int freeCode = kFirstFreeCode;
  int bits = kMinBits;
  int maxCode = (1 << kMinBits) - 1;
  int prefix = -1;  // the string matched so far; -1 before the strip's first byte

  // Pages are mostly long runs of one byte (white). In a run the strings
  // matched are that byte repeated, so a run is matched a code at a time
  // along its byte's chain instead of a byte at a time: runs[b][k] is the
  // code of b repeated k + 1 times, depth[code] that k + 1 (0 for codes of
  // other strings).
  std::vector<std::uint16_t> runs[256];
  std::uint16_t depth[kCodeCount] = {};

  // The strip's bytes, and the bits not yet written out.
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t outSize = 0;
  std::size_t outCapacity = 0;
  std::uint64_t bitBuffer = 0;
  int bitCount = 0;
  bool stripEnded = false;

  State() {
    for (int byte = 0; byte < 256; ++byte) {
      runs[byte].push_back(static_cast<std::uint16_t>(byte));
      depth[byte] = 1;
    }
  }

  // Room for what `size` more input bytes can become: a code of at most
  // 12 bits each, ClearCodes, the last code and EndOfInformation.
  void Reserve(std::size_t size) {
    const std::size_t needed = outSize + 2 * size + 64;
    if (needed <= outCapacity) return;
    const std::size_t capacity = std::max(needed, 2 * outCapacity);
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
    if (outSize > 0) std::memcpy(grown.get(), out.get(), outSize);
    out = std::move(grown);
    outCapacity = capacity;
  }

  // The byte a code's string ends with.
  std::uint8_t LastByte(int code) const {
    return static_cast<std::uint8_t>(code < 256 ? code : table[placeOf[code]] >> kMaxBits);
  }
};

namespace {

// The encoder's working state in locals for the length of one call, so that
// the compiler keeps it in registers while bytes are stored.
class Pass {
 public:
  using State = LzwEncoder::State;

  explicit Pass(State& state)
      : state_(state), table_(state.table), out_(state.out.get() + state.outSize), buffer_(state.bitBuffer),
        count_(state.bitCount), freeCode_(state.freeCode), bits_(state.bits), maxCode_(state.maxCode) {}

  void Save() {
    state_.outSize = static_cast<std::size_t>(out_ - state_.out.get());
    state_.bitBuffer = buffer_;
    state_.bitCount = count_;
    state_.freeCode = freeCode_;
    state_.bits = bits_;
    state_.maxCode = maxCode_;
  }

  void Put(int code) {
    buffer_ = buffer_ << bits_ | static_cast<std::uint64_t>(code);
    count_ += bits_;
    if (count_ < 32) return;
    count_ -= 32;
    const auto word = static_cast<std::uint32_t>(buffer_ >> count_);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                   static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    std::memcpy(out_, bytes, 4);
    out_ += 4;
  }

  // The code of `prefix` + `byte`, or 0 with `place` where it would go.
  int Find(int prefix, std::uint8_t byte, std::uint32_t& place) const {
    const std::uint32_t key = Key(prefix, byte);
    for (place = Home(prefix, byte);; place = (place + 1) & kTableMask) {
      const std::uint32_t entry = table_[place];
      if (entry == 0) return 0;
      if (entry >> kMaxBits == key) return static_cast<int>(entry & (kCodeCount - 1));
    }
  }

  // Gives `prefix` + `byte` (whose place Find gave) the next code, `prefix`
  // having just been written, and widens the codes or starts the table
  // over where libtiff does.
  void Add(std::uint32_t place, int prefix, std::uint8_t byte) {
    table_[place] = Key(prefix, byte) << kMaxBits | static_cast<std::uint32_t>(freeCode_);
    state_.placeOf[freeCode_] = static_cast<std::uint16_t>(place);
    std::vector<std::uint16_t>& run = state_.runs[byte];
    if (prefix == run.back()) {
      run.push_back(static_cast<std::uint16_t>(freeCode_));
      state_.depth[freeCode_] = static_cast<std::uint16_t>(run.size());
    }
    if (++freeCode_ == kTableFull) {
      Put(kClearCode);
      StartTableOver();
    } else if (freeCode_ > maxCode_) {
      ++bits_;
      maxCode_ = (1 << bits_) - 1;
    }
  }

  void StartTableOver() {
    for (int code = kFirstFreeCode; code < freeCode_; ++code) {
      table_[state_.placeOf[code]] = 0;
      state_.depth[code] = 0;
    }
    for (std::vector<std::uint16_t>& run : state_.runs) run.resize(1);
    freeCode_ = kFirstFreeCode;
    bits_ = kMinBits;
    maxCode_ = (1 << kMinBits) - 1;
  }

  // The prefix is `byte` `repeats` times and so are the next `run` input
  // bytes: matches them along the byte's chain, returns the new prefix.
  int MatchRun(std::uint8_t byte, std::size_t repeats, std::size_t run) {
    const std::vector<std::uint16_t>& chain = state_.runs[byte];
    for (;;) {
      const std::size_t length = chain.size();
      if (repeats + run <= length) return chain[repeats + run - 1];
      const int longest = chain[length - 1];
      run -= length - repeats + 1;
      Put(longest);
      std::uint32_t place;
      Find(longest, byte, place);  // the string is new: the chain ends before it
      Add(place, longest, byte);
      repeats = 1;
    }
  }

  // The last code of the strip: the reader adds a table entry after it like
  // after any other, so EndOfInformation goes at the width that entry gives.
  void PutLast(int prefix) {
    Put(prefix);
    const int afterLast = freeCode_ + 1;
    if (afterLast == kTableFull) {
      Put(kClearCode);
      bits_ = kMinBits;
    } else if (afterLast > maxCode_) {
      ++bits_;
    }
  }

  // The bits left, padded with zeros to a whole byte.
  void Flush() {
    while (count_ >= 8) {
      count_ -= 8;
      *out_++ = static_cast<std::uint8_t>(buffer_ >> count_);
    }
    if (count_ > 0) *out_++ = static_cast<std::uint8_t>(buffer_ << (8 - count_));
    count_ = 0;
  }


 private:
  State& state_;
  std::uint32_t* table_;
  std::uint8_t* out_;
  std::uint64_t buffer_;
  int count_;
  int freeCode_;
  int bits_;
  int maxCode_;
};

}  // namespace

LzwEncoder::LzwEncoder() : state_(std::make_unique<State>()) {}

LzwEncoder::~LzwEncoder() = default;

void LzwEncoder::Encode(const std::uint8_t* in, std::size_t size) {
  State& state = *state_;
  if (state.stripEnded) {
    state.outSize = 0;
    state.stripEnded = false;
  }
  if (size == 0) return;
  state.Reserve(size);
  Pass pass(state);
  const std::uint8_t* p = in;
  const std::uint8_t* end = in + size;
  int prefix = state.prefix;
  if (prefix < 0) {
    pass.Put(kClearCode);
    prefix = *p++;
  }
  // A piece that goes on with the run the last one ended in.
  if (p < end && state.depth[prefix] != 0 && *p == state.LastByte(prefix)) {
    const std::size_t run = RunLength(p, end, *p);
    prefix = pass.MatchRun(*p, state.depth[prefix], run);
    p += run;
  }
  while (p < end) {
    const std::uint8_t byte = *p++;
    std::uint32_t place;
    const int code = pass.Find(prefix, byte, place);
    if (code != 0) {
      prefix = code;
      continue;
    }
    pass.Put(prefix);
    pass.Add(place, prefix, byte);
    prefix = byte;
    // Runs long enough to pay for measuring them.
    if (end - p >= 8 && Load64(p) == byte * kEveryByte) {
      const std::size_t run = 8 + RunLength(p + 8, end, byte);
      prefix = pass.MatchRun(byte, 1, run);
      p += run;
    }
  }
  state.prefix = prefix;
  pass.Save();
}

std::span<const std::uint8_t> LzwEncoder::EndStrip() {
  State& state = *state_;
  if (state.stripEnded) state.outSize = 0;  // a strip with no bytes at all
  state.Reserve(0);
  Pass pass(state);
  if (state.prefix >= 0) pass.PutLast(state.prefix);
  pass.Put(kEndOfInformation);
  pass.Flush();
  pass.StartTableOver();
  pass.Save();
  state.prefix = -1;
  state.stripEnded = true;
  return {state.out.get(), state.outSize};
}

}  // namespace pictavel::platform
