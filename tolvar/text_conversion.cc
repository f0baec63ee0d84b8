#include "tolvar/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/config.h"

namespace {

constexpr std::string_view kIndent = "  ";
constexpr long kLastColumn = 77;  // a line holds 78 characters after its indent
constexpr long kLineWidth = 78;

// The first place of `marker` in `bytes` at or after `from`: found by its
// rarest byte (the "*" of an origin line, the "-" of a seen-by line), which
// memchr finds fast, then compared whole.
std::size_t findMarker(std::string_view bytes, std::string_view marker, std::size_t from) {
  const std::size_t key = marker.find_first_of("*-");
  if (key == std::string_view::npos) return bytes.find(marker, from);
  for (std::size_t at = from + key; at < bytes.size();) {
    const void* hit = std::memchr(bytes.data() + at, marker[key], bytes.size() - at);
    if (hit == nullptr) return std::string_view::npos;
    const std::size_t place = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    const std::size_t start = place - key;
    if (bytes.compare(start, marker.size(), marker) == 0) return start;
    at = place + 1;
  }
  return std::string_view::npos;
}

// One past the last byte that is converted: the byte just before the cut
// point is left out, and without a cut point the last two bytes of the file.
std::size_t convertedEnd(std::string_view bytes, std::string_view flags) {
  std::string_view marker = hasFlag(flags, 'O') ? kOriginLineStart : kSeenByLineStart;
  std::size_t cut = std::string_view::npos;
  if (bytes.size() > kStoredTextStart) cut = findMarker(bytes, marker, kStoredTextStart);
  std::size_t end = cut == std::string_view::npos ? bytes.size() - 1 : cut;
  return end < 1 ? 0 : end - 1;
}

// True when the `count` bytes after the space at `at` hold no CR and no
// further space: the word that follows would run past the line's end.
bool nextWordTooLong(std::string_view bytes, std::size_t at, long count) {
  std::string_view window = bytes.substr(at + 1, static_cast<std::size_t>(count));
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, the rest one by one.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= window.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.data() + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, cr))) != 0) return false;
  }
#endif
  for (; i < window.size(); ++i)
    if (window[i] == '\r' || window[i] == ' ') return false;
  return true;
}

// What a byte is to the copying of runs: copied as it is (Plain), a space
// or CR that ends a word (Break), or one that needs the byte-by-byte rules.
enum ByteClass : unsigned char { kPlain, kBreak, kSpecial };

struct ByteClasses {
  unsigned char of[256];
  constexpr explicit ByteClasses(Byte8D byte8D) : of() {
    for (int b = 0; b < 256; ++b) {
      const bool special = b == kControlByte || b == '\n' || b == kEscape ||
                           (b == kSoftReturn && byte8D != Byte8D::Letter);
      of[b] = (b == ' ' || b == '\r') ? kBreak : special ? kSpecial : kPlain;
    }
  }
  unsigned char operator()(char byte) const { return of[static_cast<unsigned char>(byte)]; }
};
constexpr ByteClasses kByteClasses(Byte8D::SoftReturn);
constexpr ByteClasses kByteClassesWithLetter8D(Byte8D::Letter);

// Where the bytes that are not Plain stand, 64 bytes at a time: found with
// vector compares where the bytes reach that far, so that a run of words
// costs a shift and a bit search per word.
class NotPlainBits {
 public:
  NotPlainBits(std::string_view bytes, const ByteClasses& classOf, bool softReturns)
      : bytes_(bytes), classOf_(classOf), softReturns_(softReturns) {}

  bool softReturns() const { return softReturns_; }

  // The first byte at or after `from` and before `stop` that is not Plain;
  // `stop` when there is none.
  std::size_t next(std::size_t from, std::size_t stop) {
    while (from < stop) {
      if (from < base_ || from >= base_ + 64) load(from);
      const std::uint64_t bits = bits_ >> (from - base_);
      if (bits != 0) return std::min(stop, from + static_cast<std::size_t>(__builtin_ctzll(bits)));
      from = base_ + 64;
    }
    return stop;
  }

 private:
  void load(std::size_t at) {
    base_ = at;
    bits_ = 0;
    const char* data = bytes_.data() + at;
    std::size_t count = 0;
#if defined(__SSE2__)
    if (at + 64 <= bytes_.size()) {
      const __m128i space = _mm_set1_epi8(' ');
      const __m128i cr = _mm_set1_epi8('\r');
      const __m128i lf = _mm_set1_epi8('\n');
      const __m128i control = _mm_set1_epi8(static_cast<char>(kControlByte));
      const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
      const __m128i soft = _mm_set1_epi8(static_cast<char>(softReturns_ ? kSoftReturn : ' '));
      for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, control))),
            _mm_or_si128(_mm_cmpeq_epi8(v, escape), _mm_cmpeq_epi8(v, soft)));
        bits_ |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * part);
      }
      return;
    }
#endif
    count = std::min<std::size_t>(64, bytes_.size() - at);
    for (std::size_t i = 0; i < count; ++i)
      if (classOf_(data[i]) != kPlain) bits_ |= std::uint64_t{1} << i;
  }

  std::string_view bytes_;
  const ByteClasses& classOf_;
  bool softReturns_;
  std::size_t base_ = std::string_view::npos / 2;
  std::uint64_t bits_ = 0;
};

// The end of a run of bytes copied as they are, from `at` (a plain byte or a
// space) at `column`, no further than `limit`: plain bytes, and spaces
// before a word that still fits the line (a space or CR within the next
// kLineWidth - column bytes, looked for in the whole of `bytes`). The look
// for a space's next word also covers the word.
std::size_t plainRunEnd(std::string_view bytes, std::size_t at, std::size_t limit, long column,
                        const ByteClasses& classOf, NotPlainBits& notPlain) {
  const char* data = bytes.data();
#if defined(__SSE2__)
  // Every space of the run looks for the next space or CR before the same
  // place, the end of the line's room. Where no byte of its own rules stands
  // before it, the run goes up to the first CR, or up to the last space
  // before that place, whichever comes first (and no further than `limit`):
  // the spaces before that last one each have a space or CR after them.
  const std::size_t roomEnd = at + static_cast<std::size_t>(kLineWidth + 1 - column);
  if (at + 80 <= bytes.size() && roomEnd <= at + 79) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i control = _mm_set1_epi8(static_cast<char>(kControlByte));
    const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
    const __m128i soft = _mm_set1_epi8(static_cast<char>(notPlain.softReturns() ? kSoftReturn : '\n'));
    std::uint64_t breaks[2] = {0, 0};
    std::uint64_t crs[2] = {0, 0};
    std::uint64_t own[2] = {0, 0};
    for (int part = 0; part < 5; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * part));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr);
      const __m128i isBreak = _mm_or_si128(_mm_cmpeq_epi8(v, space), isCr);
      const __m128i isOwn = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, control)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, escape), _mm_cmpeq_epi8(v, soft)));
      const int word = part / 4;
      const int shift = 16 * (part % 4);
      breaks[word] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isBreak))) << shift;
      crs[word] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isCr))) << shift;
      own[word] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isOwn))) << shift;
    }
    // Bits of the places before `count` bytes from `at`.
    const auto below = [](std::size_t count, int word) -> std::uint64_t {
      const std::size_t from = 64 * static_cast<std::size_t>(word);
      if (count <= from) return 0;
      return count - from >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (count - from)) - 1;
    };
    const std::size_t room = roomEnd - at;
    const std::size_t reach = std::min(limit, roomEnd) - at;
    if (((own[0] & below(room, 0)) | (own[1] & below(room, 1))) == 0) {
      std::size_t end = limit - at;
      const std::uint64_t crLow = crs[0] & below(reach, 0);
      const std::uint64_t crHigh = crs[1] & below(reach, 1);
      if (crLow != 0) {
        end = std::min<std::size_t>(end, static_cast<std::size_t>(__builtin_ctzll(crLow)));
      } else if (crHigh != 0) {
        end = std::min<std::size_t>(end, 64 + static_cast<std::size_t>(__builtin_ctzll(crHigh)));
      }
      const std::uint64_t breakLow = breaks[0] & below(room, 0);
      const std::uint64_t breakHigh = breaks[1] & below(room, 1);
      std::size_t last = room;
      if (breakHigh != 0) {
        last = 127 - static_cast<std::size_t>(__builtin_clzll(breakHigh));
      } else if (breakLow != 0) {
        last = 63 - static_cast<std::size_t>(__builtin_clzll(breakLow));
      }
      if (last < room && data[at + last] == ' ') end = std::min(end, last);
      return at + end;
    }
  }
#endif
  std::size_t run = at;
  while (run < limit) {
    const std::size_t stop = notPlain.next(run, limit);
    if (stop >= limit || data[stop] != ' ') return stop;
    // A space stays when a space or CR comes within the line's room.
    const long room = kLineWidth - column - static_cast<long>(stop - at);
    const std::size_t windowEnd =
        std::min(bytes.size(), stop + 1 + static_cast<std::size_t>(std::max(0L, room)));
    const std::size_t next = notPlain.next(stop + 1, windowEnd);
    if (next >= windowEnd) return stop;  // the word runs past the line's end
    if (classOf(data[next]) == kBreak) {
      run = std::min(limit, next);
      continue;
    }
    // A byte of its own rules inside the word: the word still fits when a
    // space or CR follows within the room; the run ends at that byte.
    std::size_t look = next + 1;
    while (look < windowEnd && data[look] != ' ' && data[look] != '\r') ++look;
    return look >= windowEnd ? stop : std::min(limit, next);
  }
  return run;
}

// The converted text as it is written: bytes go straight behind a cursor
// into `out`, which is grown ahead of them (doubling, so a large message is
// written without copying it over and over) and cut to what was written at
// the end. `out` may already hold much (a batch of records): only the
// converted text's share is grown.
class TextOut {
 public:
  explicit TextOut(std::string& out, std::size_t expected)
      : out_(out), start_(out.size()), used_(out.size()) {
    out_.resize(used_ + expected);
  }
  ~TextOut() { out_.resize(used_); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  std::size_t size() const { return used_; }
  std::string_view since(std::size_t mark) const { return std::string_view(out_.data() + mark, used_ - mark); }
  void cutTo(std::size_t size) { used_ = size; }

  void put(char byte) {
    if (used_ == out_.size()) grow(1);
    out_[used_++] = byte;
  }
  void put(const char* bytes, std::size_t count) {
    if (out_.size() - used_ < count) grow(count);
    std::memcpy(out_.data() + used_, bytes, count);
    used_ += count;
  }
  void put(std::string_view bytes) { put(bytes.data(), bytes.size()); }
  // At least `count` bytes to write behind the cursor, then `advance` by
  // what was written.
  char* ahead(std::size_t count) {
    if (out_.size() - used_ < count) grow(count);
    return out_.data() + used_;
  }
  void advance(std::size_t count) { used_ += count; }
  bool endsWithCrLf(std::size_t mark) const {
    return used_ - mark >= 2 && out_[used_ - 2] == '\r' && out_[used_ - 1] == '\n';
  }

 private:
  // By the text written so far at least: the string's own capacity doubles,
  // so only the bytes about to be written are filled ahead.
  void grow(std::size_t count) { out_.resize(used_ + std::max(count + 64, used_ - start_)); }

  std::string& out_;
  std::size_t start_;
  std::size_t used_;
};

// True for the bytes that end a run of plain bytes and spaces: a CR, and
// those with rules of their own.
inline bool endsRun(char byte, bool softReturns) {
  return byte == '\r' || byte == '\n' || byte == kControlByte || byte == kEscape ||
         (softReturns && static_cast<unsigned char>(byte) == kSoftReturn);
}

#if defined(__SSE2__)
// The 80 bytes from a line's start as bits, one per byte that a compare
// marks: the first 64 in `low`, the last 16 in `high`.
struct LineBits {
  std::uint64_t low;
  unsigned high;
  // The first marked place, 80 when none. Without a branch: lines of 64
  // bytes and more are too mixed among the shorter to be foretold.
  std::size_t first() const {
    const std::uint64_t lowEmpty = low == 0 ? 1 : 0;
    const std::size_t inLow = static_cast<std::size_t>(__builtin_ctzll(low | lowEmpty << 63));
    const std::size_t inHigh = 64 + static_cast<std::size_t>(__builtin_ctz(high | 0x10000u));
    return inLow + static_cast<std::size_t>(lowEmpty) * (inHigh - 63);
  }
};

// Copies line after line while each ends in a CR within its room with no
// byte of its own rules before it, and the byte after the CR is a plain one
// or a space: the common case. Each line's 80 bytes are looked at and stored
// in one go (the bytes past the line's end are written over next), its CR
// found as the first byte below a space or above 127, which in plain text
// is the CR; only where it is not are the bytes of their own rules looked
// for. A line whose word runs past its room breaks at its last space when
// one stands before the room's last place. `at` is a plain byte or a space,
// at `column`, outside a control line and not just after a CR. Stops where
// the rules need more than that, leaving `at`, `column` and `afterCr` for
// the byte-by-byte rules; the pending text stays within `pendingRoom`, short
// of the size at which it is handed on, so that no piece ends in a line
// taken here.
void copyFittingLines(std::string_view bytes, std::size_t end, std::size_t& lineAt, long& lineColumn,
                      bool& afterCr, TextOut& out, std::size_t pendingRoom, bool softReturns) {
  const char* data = bytes.data();
  const __m128i spaceByte = _mm_set1_epi8(' ');
  const __m128i crByte = _mm_set1_epi8('\r');
  const __m128i lfByte = _mm_set1_epi8('\n');
  const __m128i controlByte = _mm_set1_epi8(static_cast<char>(kControlByte));
  const __m128i escapeByte = _mm_set1_epi8(static_cast<char>(kEscape));
  const __m128i softByte = _mm_set1_epi8(static_cast<char>(softReturns ? kSoftReturn : '\n'));
  // A line taken here writes at most 80 bytes and its CR, LF, indent and
  // first byte of the next.
  constexpr std::size_t kLineMost = 80 + 5;
  // Most bytes begin no run of their own: those from a space up to 127.
  const auto mayEndRun = [softReturns](char byte) { return byte < ' ' && endsRun(byte, softReturns); };
  const std::size_t start = out.size();
  std::size_t at = lineAt;
  long column = lineColumn;
  while (at + 80 <= bytes.size() && out.size() - start + kLineMost <= pendingRoom) {
    // The room's places are 0 to `room`.
    const std::size_t room = static_cast<std::size_t>(kLineWidth - column);
    char* to = out.ahead(kLineMost);
    const char* from = data + at;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    const __m128i v4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), v3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64), v4);
    const auto bitsOf = [&](auto mark) {
      const auto maskOf = [](__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); };
      return LineBits{maskOf(mark(v0)) | std::uint64_t{maskOf(mark(v1))} << 16 |
                          std::uint64_t{maskOf(mark(v2))} << 32 | std::uint64_t{maskOf(mark(v3))} << 48,
                      maskOf(mark(v4))};
    };
    std::size_t first = bitsOf([&](__m128i x) { return _mm_cmplt_epi8(x, spaceByte); }).first();
    if (first <= room && from[first] != '\r') {
      first = bitsOf([&](__m128i x) {
                return _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(x, crByte), _mm_cmpeq_epi8(x, lfByte)),
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, controlByte), _mm_cmpeq_epi8(x, escapeByte)),
                                 _mm_cmpeq_epi8(x, softByte)));
              }).first();
    }
    if (first > room) {
      // The line runs past its room. A space in the room's last place keeps
      // every space before it, and that place is past the last column: its
      // byte, a space or not, begins the next line, as it does where no
      // space stands before it. Otherwise the last space breaks the line
      // (dropped: the word after it does not fit).
      LineBits spaces = bitsOf([&](__m128i x) { return _mm_cmpeq_epi8(x, spaceByte); });
      // The places before `room` only (room is at most 78).
      if (room <= 64) {
        spaces.low &= room == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << room) - 1;
        spaces.high = 0;
      } else {
        spaces.high &= (1u << (room - 64)) - 1;
      }
      if (from[room] == ' ' || (spaces.low == 0 && spaces.high == 0)) {
        if (at + room >= end) break;
        const char lineBreak[5] = {'\r', '\n', kIndent[0], kIndent[1], from[room]};
        std::memcpy(to + room, lineBreak, 5);
        out.advance(room + 5);
        at += room + 1;
        column = 1;
      } else {
        const std::size_t lastSpace = spaces.high != 0
                                          ? 95 - static_cast<std::size_t>(__builtin_clz(spaces.high))
                                          : 63 - static_cast<std::size_t>(__builtin_clzll(spaces.low));
        if (at + lastSpace >= end) break;
        std::memcpy(to + lastSpace, "\r\n  ", 4);
        out.advance(lastSpace + 4);
        at += lastSpace + 1;
        column = 0;
      }
      if (at >= end || mayEndRun(data[at])) break;
      continue;
    }
    const std::size_t cr = at + first;
    if (from[first] != '\r' || cr >= end) break;
    const std::size_t next = cr + 1;
    if (next >= end || mayEndRun(data[next])) {
      out.advance(first + 1);
      at = next;
      column = 0;
      afterCr = true;
      break;
    }
    // The CR is in place; the LF, the indent and the next line's first
    // byte follow it.
    const char lineStart[4] = {'\n', kIndent[0], kIndent[1], data[next]};
    std::memcpy(to + first + 1, lineStart, 4);
    out.advance(first + 5);
    at = next + 1;
    column = 1;
    if (at >= end || mayEndRun(data[at])) break;
  }
  lineAt = at;
  lineColumn = column;
}
#endif

// Converts the text and appends it to `out`; `flushed` is called with the
// text since the last call whenever it grows beyond the flush size, and that
// text is then dropped from `out` when `dropFlushed`.
template <typename Flushed>
void convertInto(std::string_view bytes, std::string_view flags, Byte8D byte8D, std::string& outText,
                 bool dropFlushed, Flushed flushed) {
  const ByteClasses& classOf = byte8D == Byte8D::Letter ? kByteClassesWithLetter8D : kByteClasses;
  const bool softReturns = byte8D == Byte8D::SoftReturn;
  NotPlainBits notPlain(bytes, classOf, softReturns);
  std::size_t end = bytes.size() > kStoredTextStart ? convertedEnd(bytes, flags) : 0;
  // Most text grows by its indents only; an eighth more is room enough for
  // most, and the rest is grown as it comes.
  const std::size_t textLength = end > kStoredTextStart ? end - kStoredTextStart : 0;
  TextOut out(outText, std::min(textLength, kConvertedFlushSize) + textLength / 8 + 64);
  std::size_t mark = out.size();
  const auto handOn = [&]() {
    flushed(out.since(mark));
    if (dropFlushed) out.cutTo(mark);
    mark = out.size();
  };
  out.put(kIndent);
  bool control = false;
  bool afterCr = false;
  long column = 0;

  for (std::size_t at = kStoredTextStart; at < end; ++at) {
    if (control && !afterCr) {
      // Nothing of a control line is written, and its columns count only
      // where an escape ends it: up to its CR (or the end) it is passed over
      // whole when none does.
      const void* cr = std::memchr(bytes.data() + at, '\r', end - at);
      const std::size_t stop = cr == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
      if (stop > at && std::memchr(bytes.data() + at, kEscape, stop - at) == nullptr) {
        at = stop - 1;  // the loop steps on to the CR
        continue;
      }
    }
#if defined(__SSE2__)
    if (!control && !afterCr && column <= kLastColumn && !endsRun(bytes[at], softReturns) &&
        out.size() - mark < kConvertedFlushSize) {
      const std::size_t from = at;
      copyFittingLines(bytes, end, at, column, afterCr, out, kConvertedFlushSize - (out.size() - mark),
                       softReturns);
      if (at != from) {
        --at;  // the loop steps on to the byte copyFittingLines stopped at
        continue;
      }
    }
#endif
    const char byte = bytes[at];
    // A run of bytes copied as they are (plain ones, and spaces before a
    // word that still fits the line), as far as the line has room and no
    // further than the byte after which the pending text is handed on.
    std::size_t run = at;
    if (!control && !afterCr && column <= kLastColumn && classOf(byte) != kSpecial && byte != '\r') {
      const std::size_t flushRoom = kConvertedFlushSize + 1 - (out.size() - mark);
      const std::size_t limit = std::min({end, at + flushRoom,
                                          at + static_cast<std::size_t>(kLastColumn - column + 1)});
      run = plainRunEnd(bytes, at, limit, column, classOf, notPlain);
    }
    if (run > at) {
      const long runColumn = column + static_cast<long>(run - at);
      out.put(bytes.data() + at, run - at);
      column = runColumn;
      at = run - 1;
      if (run < end && bytes[run] == '\r') {
        // The CR that ends the run's line, and where the byte after it is a
        // plain one or a space, that byte beginning the next line: taken
        // here as the byte-by-byte rules take them, pending text handed on
        // after each.
        if (out.size() - mark > kConvertedFlushSize) handOn();
        out.put('\r');
        column = 0;
        at = run;
        const std::size_t next = run + 1;
        if (next < end && classOf(bytes[next]) != kSpecial && bytes[next] != '\r') {
          if (out.size() - mark > kConvertedFlushSize) handOn();
          const char lineStart[4] = {'\n', kIndent[0], kIndent[1], bytes[next]};
          out.put(lineStart, 4);
          column = 1;
          at = next;
        } else {
          afterCr = true;
        }
      }
    } else if (byte == kControlByte) {
      control = true;
      afterCr = false;
    } else if (byte == '\r' && afterCr) {
      // An empty line: the previous line ends, the next is indented; it ends
      // a control line too, and is written either way.
      out.put("\n\r\n");
      out.put(kIndent);
      control = false;
      afterCr = false;
      column = 0;
    } else if (byte == '\r') {
      if (!control) out.put('\r');
      afterCr = true;
      column = 0;
    } else if (softReturns && static_cast<unsigned char>(byte) == kSoftReturn) {
      afterCr = false;
    } else if (byte == kEscape) {
      control = false;
      out.put("Esc");
      afterCr = false;
      column += 3;
    } else if (byte == '\n') {
      if (afterCr) {
        out.put('\n');
        out.put(kIndent);
        control = false;
        afterCr = false;
      }
    } else {
      bool lineStart = false;
      if (afterCr) {
        // The LF that completes the CR, unless the CR ended a control line.
        if (!control) {
          out.put('\n');
          out.put(kIndent);
          lineStart = true;
        }
        control = false;
        afterCr = false;
        column = 0;
      }
      // Within a control line nothing is written, but the columns count on.
      const bool write = !control;
      if (column > kLastColumn) {
        if (write) {
          out.put("\r\n");
          out.put(kIndent);
          out.put(byte);
        }
        column = 1;
      } else if (byte == ' ' && !lineStart &&
                 nextWordTooLong(bytes, at, kLineWidth - column)) {
        if (write) {
          out.put("\r\n");
          out.put(kIndent);
        }
        column = 0;
      } else {
        if (write) out.put(byte);
        ++column;
      }
    }
    if (out.size() - mark > kConvertedFlushSize) handOn();
  }
  if (!out.endsWithCrLf(mark)) out.put("\r\n");
  flushed(out.since(mark));
  if (dropFlushed) out.cutTo(mark);
}

}  // namespace

void convertMessageText(std::string_view bytes, std::string_view flags, const TextSink& write,
                        Byte8D byte8D) {
  std::string out;
  convertInto(bytes, flags, byte8D, out, true, [&](std::string_view pending) { write(pending); });
}

void appendConvertedText(std::string_view storedMessage, std::string_view flags, std::string& out,
                         Byte8D byte8D) {
  convertInto(storedMessage, flags, byte8D, out, false, [](std::string_view) {});
}

std::string convertMessageText(std::string_view storedMessage, std::string_view flags,
                               Byte8D byte8D) {
  std::string converted;
  convertMessageText(
      storedMessage, flags, [&converted](std::string_view piece) { converted += piece; }, byte8D);
  return converted;
}
