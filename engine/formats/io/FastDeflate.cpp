#include "formats/io/FastDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace pictavel::platform {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 4;  // candidates are checked 4 bytes at a time
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxStored = 65535;
// Tokens per block: enough that a block header (some 60 to 100 bytes) is
// noise, few enough that a block follows the page from text to pictures.
constexpr std::size_t kBlockTokens = 1 << 15;
constexpr int kHashBits = 15;
// After this many positions without a worthwhile match the search thins out
// (one try every few bytes) until it finds one again: photographs rarely
// repeat, and trying every byte there costs more than the odd match saves.
// Short matches, common in filtered photographs too, do not end the thinning.
constexpr unsigned kMissesBeforeSkipping = 32;
constexpr unsigned kLargestSkip = 8;
constexpr std::size_t kWorthwhileMatch = 16;

constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length (3..258) to its symbol offset from 257.
constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthSlot = [] {
  std::array<std::uint8_t, kMaxMatch + 1> slots{};
  for (int s = 0; s < 29; ++s) {
    const int end = s + 1 < 29 ? kLengthBase[s + 1] : kMaxMatch + 1;
    for (int len = kLengthBase[s]; len < end && len <= static_cast<int>(kMaxMatch); ++len) slots[len] = s;
  }
  slots[kMaxMatch] = 28;  // 258 has a symbol of its own, not 227 + 31
  return slots;
}();

// Distance symbol of distance - 1: two symbols per power of two.
inline unsigned DistanceSlot(std::uint32_t d1) {
  if (d1 < 2) return d1;
  const unsigned top = std::bit_width(d1) - 1;
  return 2 * top + ((d1 >> (top - 1)) & 1);
}
inline unsigned DistanceExtraBits(unsigned slot) { return slot < 4 ? 0 : slot / 2 - 1; }

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of a and b, up to `limit`; the first
// kMinMatch bytes are known to match.
inline std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t len = kMinMatch;
  while (len + 8 <= limit) {
    const std::uint64_t diff = Load64(a + len) ^ Load64(b + len);
    if (diff) {
      if constexpr (std::endian::native == std::endian::little) return len + std::countr_zero(diff) / 8;
      else return len + std::countl_zero(diff) / 8;
    }
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// A token is a literal byte (below 65536) or (length << 16) | (distance - 1).
using Token = std::uint32_t;

struct Block {
  std::size_t begin = 0;  // input bytes covered
  std::size_t end = 0;
  std::vector<Token> tokens;
  std::array<std::uint32_t, kLitLenSymbols> litLenFreq{};
  std::array<std::uint32_t, kDistSymbols> distFreq{};
};

class Tokenizer {
 public:
  explicit Tokenizer(ImageRowShape shape)
      : rowBytes_(shape.rowBytes), pixelBytes_(std::max<std::size_t>(shape.pixelBytes, 1)),
        table_(new std::uint32_t[std::size_t{1} << kHashBits]()) {}

  // The next input: in[0, size), preceded by `history` bytes of earlier
  // input that matches may reach back into.
  void Feed(const std::uint8_t* in, std::size_t size, std::size_t history) {
    base_ += pos_ - history;  // the stream offset of in[-history]
    in_ = in - history;
    size_ = history + size;
    pos_ = history;
  }

  bool Done() const { return pos_ >= size_; }

  void Next(Block& block) {
    block.begin = pos_;
    block.tokens.clear();
    block.litLenFreq.fill(0);
    block.distFreq.fill(0);
    while (pos_ < size_ && block.tokens.size() < kBlockTokens) Step(block);
    block.end = pos_;
  }

  const std::uint8_t* Input() const { return in_; }

 private:
  void Literal(Block& block, std::uint8_t byte) {
    block.tokens.push_back(byte);
    ++block.litLenFreq[byte];
  }

  void Step(Block& block) {
    const std::size_t i = pos_;
    if (size_ - i < kMinMatch) {
      Literal(block, in_[pos_++]);
      return;
    }
    const std::uint32_t here = Load32(in_ + i);
    const std::size_t limit = std::min(kMaxMatch, size_ - i);
    const std::size_t reach = std::min(i, kWindow);
    std::size_t bestLen = 0, bestDist = 0;
    const auto consider = [&](std::size_t d) {
      if (d - 1 >= reach || Load32(in_ + i - d) != here) return;
      // Only a longer match is worth measuring.
      if (bestLen && in_[i - d + bestLen] != in_[i + bestLen]) return;
      const std::size_t len = MatchLength(in_ + i, in_ + i - d, limit);
      if (len > bestLen) {
        bestLen = len;
        bestDist = d;
      }
    };
    // Short distances first: on a tie the first one stays, and a long
    // distance costs up to 13 extra bits a match (a blank page made of
    // matches one row back would come out twice the size). Then the
    // previous distance, which a repeated row or pattern keeps.
    consider(1);
    if (bestLen < limit && pixelBytes_ != 1) consider(pixelBytes_);
    if (bestLen < limit && lastDist_ != 1 && lastDist_ != pixelBytes_) consider(lastDist_);
    if (bestLen < limit && rowBytes_ != lastDist_) consider(rowBytes_);
    const std::uint32_t h = (here * 0x9E3779B1u) >> (32 - kHashBits);
    // Positions in the table count from the start of the stream (low 32
    // bits); a stale or wrapped one fails the checks above like any miss.
    const std::uint32_t at = static_cast<std::uint32_t>(base_ + i);
    if (bestLen < limit) consider(static_cast<std::uint32_t>(at - table_[h]));
    table_[h] = at;

    if (bestLen == 0) {
      // Photographs rarely repeat: after a long stretch without a match, step
      // over a few bytes at a time (as literals) before looking again.
      const std::size_t skip = std::min<std::size_t>(1 + misses_++ / kMissesBeforeSkipping, kLargestSkip);
      const std::size_t stop = std::min(i + skip, size_);
      for (std::size_t k = i; k < stop; ++k) Literal(block, in_[k]);
      pos_ = stop;
      return;
    }
    if (bestLen >= kWorthwhileMatch) misses_ = 0;
    lastDist_ = bestDist;
    block.tokens.push_back(static_cast<Token>(bestLen << 16 | (bestDist - 1)));
    ++block.litLenFreq[257 + kLengthSlot[bestLen]];
    ++block.distFreq[DistanceSlot(static_cast<std::uint32_t>(bestDist - 1))];
    pos_ = i + bestLen;
  }

  const std::uint8_t* in_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t base_ = 0;
  std::size_t rowBytes_;
  std::size_t pixelBytes_;
  std::unique_ptr<std::uint32_t[]> table_;  // hash of 4 bytes -> latest position (low 32 bits)
  std::size_t pos_ = 0;
  std::size_t lastDist_ = 1;
  unsigned misses_ = 0;
};

// Code lengths of a length-limited Huffman code for `freq`; symbols with no
// count get none. At least two symbols always get a code, so that every
// decoder takes the code as complete.
template <std::size_t N>
void BuildCodeLengths(std::array<std::uint32_t, N> freq, int maxBits, std::array<std::uint8_t, N>& lengths) {
  lengths.fill(0);
  std::size_t used = 0;
  for (std::uint32_t f : freq) used += f != 0;
  for (std::size_t s = 0; s < N && used < 2; ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
  }

  // Symbols by rising count (ties by symbol), packed as count << 16 | symbol.
  std::array<std::uint64_t, N> order{};
  int n = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (freq[s]) order[n++] = static_cast<std::uint64_t>(freq[s]) << 16 | s;
  }
  std::sort(order.begin(), order.begin() + n);

  // Moffat and Katajainen's in-place minimum-redundancy code: afterwards
  // a[k] is the code length of the k-th least frequent symbol.
  std::array<std::uint32_t, N> a{};
  for (int k = 0; k < n; ++k) a[k] = static_cast<std::uint32_t>(order[k] >> 16);
  {
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
      if (leaf >= n || a[root] < a[leaf]) {
        a[next] = a[root];
        a[root++] = next;
      } else {
        a[next] = a[leaf++];
      }
      if (leaf >= n || (root < next && a[root] < a[leaf])) {
        a[next] += a[root];
        a[root++] = next;
      } else {
        a[next] += a[leaf++];
      }
    }
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    int available = 1, internal = 0, depth = 0, root2 = n - 2, next = n - 1;
    while (available > 0) {
      while (root2 >= 0 && static_cast<int>(a[root2]) == depth) {
        ++internal;
        --root2;
      }
      while (available > internal) {
        a[next--] = depth;
        --available;
      }
      available = 2 * internal;
      ++depth;
      internal = 0;
    }
  }

  // Limit the lengths: fold the longer ones into maxBits, then lengthen
  // shorter codes until the Kraft sum is exactly one again.
  std::array<std::uint32_t, 64> perLength{};
  for (int k = 0; k < n; ++k) ++perLength[std::min<std::uint32_t>(a[k], 63)];
  for (int len = maxBits + 1; len < 64; ++len) {
    perLength[maxBits] += perLength[len];
    perLength[len] = 0;
  }
  std::uint64_t kraft = 0;
  for (int len = 1; len <= maxBits; ++len) kraft += static_cast<std::uint64_t>(perLength[len]) << (maxBits - len);
  while (kraft > (std::uint64_t{1} << maxBits)) {
    --perLength[maxBits];
    for (int len = maxBits - 1; len > 0; --len) {
      if (perLength[len]) {
        --perLength[len];
        perLength[len + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // Longest codes to the rarest symbols.
  int k = 0;
  for (int len = maxBits; len >= 1; --len) {
    for (std::uint32_t c = 0; c < perLength[len]; ++c) lengths[order[k++] & 0xFFFF] = static_cast<std::uint8_t>(len);
  }
}

// Canonical codes for `lengths`, bit-reversed for LSB-first output.
template <std::size_t N>
void BuildCodes(const std::array<std::uint8_t, N>& lengths, std::array<std::uint16_t, N>& codes) {
  std::array<std::uint16_t, kMaxCodeBits + 2> count{}, next{};
  for (std::uint8_t len : lengths) ++count[len];
  count[0] = 0;
  std::uint16_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code = static_cast<std::uint16_t>((code + count[len - 1]) << 1);
    next[len] = code;
  }
  for (std::size_t s = 0; s < N; ++s) {
    const int len = lengths[s];
    if (len == 0) {
      codes[s] = 0;
      continue;
    }
    std::uint16_t c = next[len]++, reversed = 0;
    for (int b = 0; b < len; ++b) reversed = static_cast<std::uint16_t>(reversed << 1 | ((c >> b) & 1));
    codes[s] = reversed;
  }
}

// Output bits, least significant first, into `out` from byte `pos` on. The
// caller makes room first (Reserve); each flush stores eight bytes at once.
class BitWriter {
 public:
  // `pending` holds bits left over from an earlier writer on the same stream.
  BitWriter(std::vector<std::uint8_t>& out, std::uint64_t pendingBits = 0, unsigned pendingCount = 0)
      : out_(out), pos_(out.size()), buffer_(pendingBits), used_(pendingCount) {}

  void Reserve(std::size_t bytes) {
    const std::size_t need = pos_ + bytes + 16;
    if (out_.size() < need) out_.resize(std::max(need, out_.size() + out_.size() / 2));
    at_ = out_.data() + pos_;
  }
  // Up to 56 bits may be pending after a Put; Flush leaves fewer than 8.
  void Put(std::uint64_t bits, unsigned count) {
    buffer_ |= bits << used_;
    used_ += count;
  }
  void Flush() {
    std::uint64_t le = buffer_;
    if constexpr (std::endian::native != std::endian::little) le = ByteSwap(le);
    std::memcpy(at_, &le, 8);
    const unsigned bytes = used_ / 8;
    at_ += bytes;
    buffer_ = bytes == 8 ? 0 : buffer_ >> (bytes * 8);
    used_ -= bytes * 8;
  }
  void AlignToByte() {
    Flush();
    if (used_) Put(0, 8 - used_);
    Flush();
  }
  void Bytes(const std::uint8_t* data, std::size_t n) {  // byte-aligned only
    if (n == 0) return;
    std::memcpy(at_, data, n);
    at_ += n;
  }
  // Commits what was written; the vector is trimmed to it.
  std::size_t Finish() {
    AlignToByte();
    pos_ = static_cast<std::size_t>(at_ - out_.data());
    out_.resize(pos_);
    return pos_;
  }
  void Sync() { pos_ = static_cast<std::size_t>(at_ - out_.data()); }
  // Commits the whole bytes written and hands over the bits of the last,
  // unfinished byte, for a later writer to go on from.
  void Suspend(std::uint64_t& pendingBits, unsigned& pendingCount) {
    Flush();
    Sync();
    out_.resize(pos_);
    pendingBits = buffer_;
    pendingCount = used_;
  }

 private:
  static std::uint64_t ByteSwap(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int b = 0; b < 8; ++b) r = r << 8 | ((v >> (8 * b)) & 0xFF);
    return r;
  }

  std::vector<std::uint8_t>& out_;
  std::size_t pos_;
  std::uint8_t* at_ = nullptr;
  std::uint64_t buffer_ = 0;
  unsigned used_ = 0;
};

// A dynamic-Huffman block worked out in full before a bit is written, so
// that its exact size can be weighed against storing the bytes.
struct DynamicBlock {
  std::array<std::uint8_t, kLitLenSymbols> litLenLengths{};
  std::array<std::uint16_t, kLitLenSymbols> litLenCodes{};
  std::array<std::uint8_t, kDistSymbols> distLengths{};
  std::array<std::uint16_t, kDistSymbols> distCodes{};
  std::array<std::uint8_t, kCodeLengthSymbols> clLengths{};
  std::array<std::uint16_t, kCodeLengthSymbols> clCodes{};
  std::vector<std::uint8_t> clSymbols;  // code-length symbols, each followed by its extra value
  int litLenCount = 0;
  int distCount = 0;
  int clCount = 0;
  std::uint64_t bits = 0;  // after the 3 header bits

  explicit DynamicBlock(Block& block) {
    block.litLenFreq[kEndOfBlock] = 1;
    BuildCodeLengths(block.litLenFreq, kMaxCodeBits, litLenLengths);
    BuildCodeLengths(block.distFreq, kMaxCodeBits, distLengths);
    BuildCodes(litLenLengths, litLenCodes);
    BuildCodes(distLengths, distCodes);

    litLenCount = kLitLenSymbols;
    while (litLenCount > 257 && litLenLengths[litLenCount - 1] == 0) --litLenCount;
    distCount = kDistSymbols;
    while (distCount > 1 && distLengths[distCount - 1] == 0) --distCount;

    std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> all{};
    std::copy_n(litLenLengths.begin(), litLenCount, all.begin());
    std::copy_n(distLengths.begin(), distCount, all.begin() + litLenCount);
    std::array<std::uint32_t, kCodeLengthSymbols> clFreq{};
    EncodeLengths(all.data(), litLenCount + distCount, clFreq);
    BuildCodeLengths(clFreq, kMaxCodeLengthBits, clLengths);
    BuildCodes(clLengths, clCodes);
    clCount = kCodeLengthSymbols;
    while (clCount > 4 && clLengths[kCodeLengthOrder[clCount - 1]] == 0) --clCount;

    bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(clCount);
    for (int s = 0; s < kCodeLengthSymbols; ++s) bits += static_cast<std::uint64_t>(clFreq[s]) * clLengths[s];
    bits += 2 * clFreq[16] + 3 * clFreq[17] + 7 * clFreq[18];
    for (int s = 0; s < kLitLenSymbols; ++s) {
      std::uint64_t perUse = litLenLengths[s];
      if (s > kEndOfBlock) perUse += kLengthExtra[s - 257];
      bits += perUse * block.litLenFreq[s];
    }
    for (int s = 0; s < kDistSymbols; ++s) {
      bits += static_cast<std::uint64_t>(distLengths[s] + DistanceExtraBits(s)) * block.distFreq[s];
    }
  }

  // Run-length codes the lengths with symbols 16 (repeat previous 3-6),
  // 17 (3-10 zeros) and 18 (11-138 zeros).
  void EncodeLengths(const std::uint8_t* lengths, int n, std::array<std::uint32_t, kCodeLengthSymbols>& freq) {
    const auto emit = [&](std::uint8_t symbol, std::uint8_t extra) {
      clSymbols.push_back(symbol);
      clSymbols.push_back(extra);
      ++freq[symbol];
    };
    for (int i = 0; i < n;) {
      const std::uint8_t len = lengths[i];
      int run = 1;
      while (i + run < n && lengths[i + run] == len) ++run;
      i += run;
      if (len == 0) {
        while (run >= 11) {
          const int r = std::min(run, 138);
          emit(18, static_cast<std::uint8_t>(r - 11));
          run -= r;
        }
        if (run >= 3) {
          emit(17, static_cast<std::uint8_t>(run - 3));
          run = 0;
        }
      } else {
        emit(len, 0);
        --run;
        while (run >= 3) {
          const int r = std::min(run, 6);
          emit(16, static_cast<std::uint8_t>(r - 3));
          run -= r;
        }
      }
      for (; run > 0; --run) emit(len, 0);
    }
  }

  void Write(const Block& block, bool last, BitWriter& w) const {
    w.Reserve(bits / 8 + 8);
    w.Put(last ? 1 : 0, 1);
    w.Put(2, 2);
    w.Put(static_cast<std::uint64_t>(litLenCount - 257), 5);
    w.Put(static_cast<std::uint64_t>(distCount - 1), 5);
    w.Put(static_cast<std::uint64_t>(clCount - 4), 4);
    w.Flush();
    for (int k = 0; k < clCount; ++k) {
      w.Put(clLengths[kCodeLengthOrder[k]], 3);
      w.Flush();
    }
    for (std::size_t k = 0; k < clSymbols.size(); k += 2) {
      const std::uint8_t s = clSymbols[k];
      w.Put(clCodes[s], clLengths[s]);
      if (s == 16) w.Put(clSymbols[k + 1], 2);
      else if (s == 17) w.Put(clSymbols[k + 1], 3);
      else if (s == 18) w.Put(clSymbols[k + 1], 7);
      w.Flush();
    }

    // Length code and extra bits in one: code | extra << code length.
    std::array<std::uint32_t, kMaxMatch + 1> lengthBits{};
    std::array<std::uint8_t, kMaxMatch + 1> lengthCount{};
    for (std::size_t len = 3; len <= kMaxMatch; ++len) {
      const int slot = kLengthSlot[len];
      const int symbol = 257 + slot;
      lengthBits[len] = litLenCodes[symbol] | static_cast<std::uint32_t>(len - kLengthBase[slot])
                                                  << litLenLengths[symbol];
      lengthCount[len] = static_cast<std::uint8_t>(litLenLengths[symbol] + kLengthExtra[slot]);
    }
    for (const Token t : block.tokens) {
      if (t < 0x10000) {
        w.Put(litLenCodes[t], litLenLengths[t]);
      } else {
        const std::size_t len = t >> 16;
        const std::uint32_t d1 = t & 0xFFFF;
        const unsigned slot = DistanceSlot(d1);
        const unsigned extra = DistanceExtraBits(slot);
        const std::uint64_t distBits =
            distCodes[slot] | static_cast<std::uint64_t>(d1 & ((1u << extra) - 1)) << distLengths[slot];
        w.Put(lengthBits[len] | distBits << lengthCount[len], lengthCount[len] + distLengths[slot] + extra);
      }
      w.Flush();
    }
    w.Put(litLenCodes[kEndOfBlock], litLenLengths[kEndOfBlock]);
    w.Flush();
    w.Sync();
  }
};

// The block's bytes as stored blocks of at most 65535 bytes each.
void WriteStored(const std::uint8_t* data, std::size_t n, bool last, BitWriter& w) {
  w.Reserve(n + 5 * (n / kMaxStored + 1));
  std::size_t done = 0;
  do {
    const std::size_t part = std::min(n - done, kMaxStored);
    const bool final = last && done + part == n;
    w.Put(final ? 1 : 0, 1);
    w.Put(0, 2);
    w.AlignToByte();
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(part), static_cast<std::uint8_t>(part >> 8),
                                    static_cast<std::uint8_t>(~part), static_cast<std::uint8_t>(~part >> 8)};
    w.Bytes(header, 4);
    w.Bytes(data + done, part);
    done += part;
  } while (done < n);
  w.Sync();
}

std::uint64_t StoredBits(std::size_t n) {
  const std::size_t parts = std::max<std::size_t>(1, (n + kMaxStored - 1) / kMaxStored);
  // Per part: 3 header bits padded to a byte (at worst 7 more), LEN, NLEN.
  return 8 * (static_cast<std::uint64_t>(n) + 5 * parts);
}

}  // namespace

struct ZlibStream::State {
  explicit State(ImageRowShape shape) : tokenizer(shape) { block.tokens.reserve(kBlockTokens + kLargestSkip); }
  Tokenizer tokenizer;
  Block block;
  std::uint32_t adler = 1;
  std::uint64_t pendingBits = 0;
  unsigned pendingCount = 0;
  bool started = false;
  bool finished = false;
};

ZlibStream::ZlibStream(ImageRowShape shape) : state_(std::make_unique<State>(shape)) {}
ZlibStream::~ZlibStream() = default;

std::size_t ZlibStream::Compress(const std::uint8_t* in, std::size_t size, std::size_t history, bool last,
                                 std::vector<std::uint8_t>& out) {
  State& state = *state_;
  if (state.finished) return 0;
  const std::size_t start = out.size();
  if (!state.started) {
    // 0x78 0x01: deflate, 32 KiB window, no dictionary, fastest-level hint.
    out.push_back(0x78);
    out.push_back(0x01);
    state.started = true;
  }
  BitWriter w(out, state.pendingBits, state.pendingCount);
  w.Reserve(size / 8 + 1024);

  Tokenizer& tokenizer = state.tokenizer;
  tokenizer.Feed(in, size, std::min(history, kWindow));
  if (size == 0 && last) {
    WriteStored(in, 0, true, w);
  }
  while (!tokenizer.Done()) {
    tokenizer.Next(state.block);
    const bool final = last && tokenizer.Done();
    const DynamicBlock dynamic(state.block);
    if (3 + dynamic.bits < StoredBits(state.block.end - state.block.begin)) {
      dynamic.Write(state.block, final, w);
    } else {
      WriteStored(tokenizer.Input() + state.block.begin, state.block.end - state.block.begin, final, w);
    }
  }
  state.adler = libdeflate_adler32(state.adler, in, size);
  if (!last) {
    w.Suspend(state.pendingBits, state.pendingCount);
    return out.size() - start;
  }
  w.Reserve(4);
  w.Finish();
  const std::uint32_t adler = state.adler;
  const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                   static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
  out.insert(out.end(), trailer, trailer + 4);
  state.finished = true;
  return out.size() - start;
}

std::size_t CompressZlib(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out,
                         ImageRowShape shape) {
  return ZlibStream(shape).Compress(in, size, 0, true, out);
}

}  // namespace pictavel::platform
