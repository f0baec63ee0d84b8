#include "platform/read_window.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BRIDGE_WIDE_SCAN 1
#endif

namespace platform {

namespace {

std::size_t roundUpToPage(std::size_t n) { return (n + kPageSize - 1) / kPageSize * kPageSize; }

// Room in front of the block area for the rest of a line cut by a block's end.
constexpr std::size_t kInitialFrontRoom = 64 * 1024;

// One buffer of the usual size is kept when it is let go, for the next
// reader: a new one would be mapped afresh and fault in page by page.
struct SpareBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  ~SpareBuffer() { std::free(data); }
};
SpareBuffer spare;
constexpr std::size_t kLargestSpare = 4 * 1024 * 1024;

// The first `c` in the `n` bytes from `p`, or nullptr. The first 32 bytes
// are looked at in place, which finds the end of a short line (a header
// line, most often) without a call; memchr looks further.
const char* firstOf(const char* p, std::size_t n, char c) {
#if defined(__SSE2__)
  if (n >= 32) {
    const __m128i wanted = _mm_set1_epi8(c);
    const unsigned low = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted)));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), wanted)));
    const unsigned hits = low | high << 16;
    if (hits != 0) return p + __builtin_ctz(hits);
    p += 32;
    n -= 32;
  }
#endif
  return static_cast<const char*>(std::memchr(p, c, n));
}

}  // namespace

AlignedBuffer::~AlignedBuffer() {
  if (data_ != nullptr && spare.data == nullptr && capacity_ <= kLargestSpare) {
    spare.data = data_;
    spare.capacity = capacity_;
    return;
  }
  std::free(data_);
}

bool AlignedBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  const std::size_t rounded = roundUpToPage(capacity);
  char* grown = nullptr;
  std::size_t grownCapacity = rounded;
  if (spare.data != nullptr && spare.capacity >= rounded) {
    grown = spare.data;
    grownCapacity = spare.capacity;
    spare.data = nullptr;
  } else {
    grown = static_cast<char*>(std::aligned_alloc(kPageSize, rounded));
  }
  if (grown == nullptr) return false;
  std::free(data_);
  data_ = grown;
  capacity_ = grownCapacity;
  return true;
}

ReadWindow::ReadWindow(File& file, std::int64_t from, std::size_t blockSize)
    : file_(file), blockSize_(roundUpToPage(blockSize == 0 ? kBlockSize : blockSize)),
      offset_(from), next_(from) {
  frontRoom_ = kInitialFrontRoom;
  if (!file_.ok() || from < 0 || !buffer_.reserve(frontRoom_ + blockSize_)) {
    atEnd_ = true;
    failed_ = file_.ok();
    return;
  }
  begin_ = end_ = buffer_.data() + frontRoom_;
  readBlock();
}

bool ReadWindow::readBlock() {
  char* area = buffer_.data() + frontRoom_;
  const std::size_t got = file_.readInto(next_, area, blockSize_);
  if (file_.readFailed()) failed_ = true;
  if (got < blockSize_) atEnd_ = true;
  next_ += static_cast<std::int64_t>(got);
  end_ = area + got;
  return got > 0;
}

bool ReadWindow::advance(std::size_t count) {
  const std::size_t size = bytes().size();
  if (count > size) count = size;
  begin_ += count;
  offset_ += static_cast<std::int64_t>(count);
  if (atEnd_) return false;
  const std::size_t keep = static_cast<std::size_t>(end_ - begin_);
  if (keep > frontRoom_) {
    // A line longer than the room in front: the buffer grows, the kept bytes
    // move along.
    const std::size_t room = roundUpToPage(keep * 2);
    AlignedBuffer grown;
    if (!grown.reserve(room + blockSize_)) {
      atEnd_ = true;
      failed_ = true;
      return false;
    }
    std::memcpy(grown.data() + room - keep, begin_, keep);
    buffer_.swap(grown);
    frontRoom_ = room;
  } else if (keep > 0) {
    std::memmove(buffer_.data() + frontRoom_ - keep, begin_, keep);
  }
  begin_ = buffer_.data() + frontRoom_ - keep;
  return readBlock();
}

DosLines::DosLines(File& file, std::int64_t from, std::size_t blockSize)
    : window_(file, from, blockSize) {}

bool DosLines::next(std::string_view& line) {
  for (;;) {
    const std::string_view bytes = window_.bytes();
    if (pos_ < bytes.size()) {
      const char* start = bytes.data() + pos_;
      const char* cr = firstOf(start, bytes.size() - pos_, '\r');
      if (cr != nullptr) {
        const std::size_t at = static_cast<std::size_t>(cr - bytes.data());
        // A CR at the window's end may be the first half of a CR LF.
        if (at + 1 < bytes.size() || window_.atEnd()) {
          line = bytes.substr(pos_, at - pos_);
          lineOffset_ = window_.offset() + static_cast<std::int64_t>(pos_);
          std::size_t after = at + 1;
          if (after < bytes.size() && bytes[after] == '\n') ++after;
          pos_ = after;
          return true;
        }
      } else if (window_.atEnd()) {
        line = bytes.substr(pos_);
        lineOffset_ = window_.offset() + static_cast<std::int64_t>(pos_);
        pos_ = bytes.size();
        return true;
      }
    } else if (window_.atEnd()) {
      return false;
    }
    window_.advance(pos_);
    pos_ = 0;
  }
}

namespace {

// True when window byte `at` (at or after `pos`) begins a line: it follows
// a CR that is not followed by an LF, or a CR LF. `pos` begins a line, so
// the byte before it is never the CR of a CR LF that ends at pos + 1.
inline bool startsLine(const char* bytes, std::size_t pos, std::size_t at) {
  if (at == pos) return true;
  const char before = bytes[at - 1];
  if (before == '\r') return bytes[at] != '\n';
  return before == '\n' && at >= pos + 2 && bytes[at - 2] == '\r';
}

// Where the possible header line begins that has the ";" at `semicolon` in
// its column 2 or, for a line that begins with ";", in its column 1; npos
// when there is none. Either way the byte after the ";" is one too. The
// window's `size` bytes hold the columns looked at.
inline std::size_t possibleHeaderAt(const char* bytes, std::size_t size, std::size_t pos,
                                    std::size_t semicolon) {
  if (semicolon + 1 >= size || bytes[semicolon + 1] != ';') return std::string_view::npos;
  if (semicolon > pos && startsLine(bytes, pos, semicolon - 1)) return semicolon - 1;
  if (semicolon + 2 < size && bytes[semicolon + 2] == ';' && startsLine(bytes, pos, semicolon))
    return semicolon;
  return std::string_view::npos;
}

}  // namespace

bool DosLines::skipToPossibleHeader() {
  std::size_t searchFrom = pos_;
  for (;;) {
    const std::string_view bytes = window_.bytes();
    const std::size_t size = bytes.size();
    // Column 2 of a line lies at a ";": each ";" is tried as column 2 and,
    // for a line that begins with ";", as column 1.
    std::size_t at = searchFrom;
    while (at < size) {
      const void* found = std::memchr(bytes.data() + at, ';', size - at);
      if (found == nullptr) {
        at = size;
        break;
      }
      const std::size_t semicolon = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      if (semicolon + 2 >= size && !window_.atEnd()) {
        at = semicolon;  // its columns 2-3 may run into the next block
        break;
      }
      const std::size_t start = possibleHeaderAt(bytes.data(), size, pos_, semicolon);
      if (start != std::string_view::npos) {
        pos_ = start;
        return true;
      }
      at = semicolon + 1;
    }
    if (window_.atEnd()) {
      pos_ = size;
      return false;
    }
    // Nothing up to `at`: the window moves on from the last line start before
    // it, which keeps the bytes a line start is told by.
    std::size_t keepFrom = pos_;
    const std::string_view seen = bytes.substr(0, std::min(at, size));
    const std::size_t lastCr = seen.find_last_of('\r');
    if (lastCr != std::string_view::npos && lastCr >= pos_ && lastCr + 1 < size) {
      keepFrom = lastCr + 1;
      if (bytes[keepFrom] == '\n') ++keepFrom;
    }
    if (keepFrom > at) keepFrom = pos_;
    const std::size_t resume = at - keepFrom;
    window_.advance(keepFrom);
    pos_ = 0;
    searchFrom = resume;
  }
}

std::size_t findCr(std::string_view bytes, std::size_t from) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cr));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\r') return i;
  return n;
}

namespace {

#if defined(BRIDGE_WIDE_SCAN)
// Where a run of 128-byte pieces without a lone CR ends, from `i` on: the
// start of the first piece that may hold one, or the last piece that fits
// before byte n - 1 (the byte after a CR must be in `p` too). The processor
// must have AVX2.
__attribute__((target("avx2"))) std::size_t pastPiecesWithoutLoneCr(const char* p, std::size_t n,
                                                                      std::size_t i) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
#define BRIDGE_LONE_CRS(at)                                                                    \
  _mm256_andnot_si256(                                                                         \
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + (at) + 1)), lf), \
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + (at))), cr))
  for (; i + 129 <= n; i += 128) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(BRIDGE_LONE_CRS(i), BRIDGE_LONE_CRS(i + 32)),
                                        _mm256_or_si256(BRIDGE_LONE_CRS(i + 64), BRIDGE_LONE_CRS(i + 96)));
    if (!_mm256_testz_si256(any, any)) break;
  }
#undef BRIDGE_LONE_CRS
  return i;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first CR in `bytes` that no LF follows within them, or npos: 16 bytes
// at a time, each compared with '\r' and the bytes one further with '\n';
// in runs of 64 bytes whose four results are looked at together, as a lone
// CR is rare.
std::size_t firstLoneCr(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto loneAt = [&](std::size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
    return _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr));
  };
#if defined(BRIDGE_WIDE_SCAN)
  if (hasAvx2) i = pastPiecesWithoutLoneCr(p, n, i);
#endif
  for (; i + 65 <= n; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(loneAt(i), loneAt(i + 16)),
                                     _mm_or_si128(loneAt(i + 32), loneAt(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;  // the loop below finds it
  }
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int lone = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr)));
    if (lone != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(lone)));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')) return i;
  return std::string_view::npos;
}

// The last place at or before `end` (and after `from`) that follows a CR LF;
// `from` when there is none.
std::size_t lastCrLfEnd(std::string_view bytes, std::size_t from, std::size_t end) {
  while (end > from) {
    const void* lf = ::memrchr(bytes.data() + from, '\n', end - from);
    if (lf == nullptr) return from;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    if (at > from && bytes[at - 1] == '\r') return at + 1;
    end = at;
  }
  return from;
}

}  // namespace

bool DosLines::takePlainLines(std::string_view& lines, std::int64_t stopAt) {
  for (;;) {
    const std::string_view bytes = window_.bytes();
    const std::size_t size = bytes.size();
    // The next line must end in the window; else more is read first.
    const char* firstCr = pos_ < size ? firstOf(bytes.data() + pos_, size - pos_, '\r') : nullptr;
    const std::size_t crAt = firstCr == nullptr ? size : static_cast<std::size_t>(firstCr - bytes.data());
    if (crAt + 1 >= size) {
      if (window_.atEnd()) return false;
      window_.advance(pos_);
      pos_ = 0;
      continue;
    }
    // No further than the first line that can be a header line, found as
    // skipToPossibleHeader finds it, or the line of a ";" whose columns
    // run past the window.
    std::size_t end = size;
    for (std::size_t at = pos_; at < size;) {
      const void* found = std::memchr(bytes.data() + at, ';', size - at);
      if (found == nullptr) break;
      const std::size_t semicolon = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      if (semicolon + 2 >= size && !window_.atEnd()) {
        end = semicolon > pos_ ? semicolon - 1 : pos_;
        break;
      }
      const std::size_t start = possibleHeaderAt(bytes.data(), size, pos_, semicolon);
      if (start != std::string_view::npos) {
        end = start;
        break;
      }
      at = semicolon + 1;
    }
    // Whole lines that end in CR LF, as far as the first that does not.
    end = lastCrLfEnd(bytes, pos_, end);
    const std::size_t lone = firstLoneCr(bytes.substr(pos_, end - pos_));
    if (lone != std::string_view::npos) end = lastCrLfEnd(bytes, pos_, pos_ + lone);
    if (end == pos_) return false;
    if (stopAt >= 0 && stopAt - window_.offset() < static_cast<std::int64_t>(end)) return false;
    lines = bytes.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
}

void DosLineCount::add(std::string_view bytes) {
  if (bytes.empty()) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  long count = 0;
  // Sixteen bytes at a time: each compare gives -1 in the lanes that hold a
  // CR, subtracted into byte counters that are summed before they can wrap.
  using Lanes = unsigned char __attribute__((vector_size(16)));
  const Lanes cr = {'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                    '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'};
  constexpr std::size_t kMostRounds = 255;
  while (i + 16 <= size) {
    Lanes counts = {};
    for (std::size_t round = 0; round < kMostRounds && i + 16 <= size; ++round, i += 16) {
      Lanes bytes;
      std::memcpy(&bytes, p + i, sizeof bytes);
      counts -= reinterpret_cast<Lanes>(bytes == cr);
    }
    for (int lane = 0; lane < 16; ++lane) count += counts[lane];
  }
  for (; i < size; ++i) count += p[i] == '\r' ? 1 : 0;
  lineEnds += count;
  beforeLast = size >= 2 ? bytes[size - 2] : last;
  last = bytes[size - 1];
  any = true;
}

long DosLineCount::lines() const {
  const bool ended = last == '\r' || (last == '\n' && beforeLast == '\r');
  return lineEnds + (any && !ended ? 1 : 0);
}

}  // namespace platform
