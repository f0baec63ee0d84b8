#include "common/pack_switch.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/hash_mix.h"

namespace {

std::uint64_t rotatedLeft(std::uint64_t word, int bits) { return word << bits | word >> (64 - bits); }

// One word into a lane: one multiplication, which spreads the word's bits
// upward, and the rotation, which brings the high ones down for the next.
// For a given lane every word gives another result, and for a given word
// every lane does.
std::uint64_t laneStep(std::uint64_t lane, std::uint64_t word) {
  return rotatedLeft(lane ^ word, 29) * 0x4cf5ad432745937fULL;
}


// Eight bytes as a little-endian word, on any host.
std::uint64_t wordAt(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

SwitchFileHasher::SwitchFileHasher(int version) : version_(version) {
  for (std::size_t i = 0; i < kLanes; ++i) lanes_[i] = 0x9e3779b97f4a7c15ULL * (2 * i + 1);
}

void SwitchFileHasher::addStripes(const unsigned char* bytes, std::size_t stripes) {
  // The lanes stay in registers for the whole run of stripes.
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  std::uint64_t e = lanes_[4], f = lanes_[5], g = lanes_[6], h = lanes_[7];
  for (; stripes > 0; --stripes, bytes += kStripe) {
    a = laneStep(a, wordAt(bytes));
    b = laneStep(b, wordAt(bytes + 8));
    c = laneStep(c, wordAt(bytes + 16));
    d = laneStep(d, wordAt(bytes + 24));
    e = laneStep(e, wordAt(bytes + 32));
    f = laneStep(f, wordAt(bytes + 40));
    g = laneStep(g, wordAt(bytes + 48));
    h = laneStep(h, wordAt(bytes + 56));
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
  lanes_[4] = e;
  lanes_[5] = f;
  lanes_[6] = g;
  lanes_[7] = h;
}

void SwitchFileHasher::add(std::string_view bytes) {
  if (version_ == 1) {
    words_.add(bytes);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  if (partialSize_ > 0) {
    const std::size_t take = std::min(n, kStripe - partialSize_);
    std::memcpy(partial_ + partialSize_, p, take);
    partialSize_ += take;
    p += take;
    n -= take;
    if (partialSize_ < kStripe) return;
    addStripes(partial_, 1);
    partialSize_ = 0;
  }
  addStripes(p, n / kStripe);
  p += n / kStripe * kStripe;
  n %= kStripe;
  if (n > 0) std::memcpy(partial_, p, n);
  partialSize_ = n;
}

std::uint64_t SwitchFileHasher::value() const {
  if (version_ == 1) return words_.value();
  // The bytes of an unfinished stripe go word by word into the lanes from
  // the first on, the last word filled up with zeros; the length tells
  // those zeros from bytes.
  std::uint64_t lanes[kLanes];
  std::memcpy(lanes, lanes_, sizeof lanes);
  unsigned char rest[kStripe] = {};
  std::memcpy(rest, partial_, partialSize_);
  for (std::size_t i = 0; i * 8 < partialSize_; ++i) lanes[i] = laneStep(lanes[i], wordAt(rest + 8 * i));
  std::uint64_t h = mixedHash(length_ * 0x100000001b3ULL);
  for (std::uint64_t lane : lanes) h = laneStep(h, mixedHash(lane));
  return mixedHash(h);
}

std::uint64_t switchFileHash(int version, std::string_view bytes) {
  SwitchFileHasher hasher(version);
  hasher.add(bytes);
  return hasher.value();
}

std::string encodePackSwitch(const PackSwitch& note) {
  char line[160];
  std::snprintf(line, sizeof line, "tolvar switch %d text %019" PRId64 " %016" PRIx64
                " index %019" PRId64 " %016" PRIx64,
                note.version, note.textLength, note.textHash, note.indexLength, note.indexHash);
  const std::string files = line;
  std::snprintf(line, sizeof line, " check %016" PRIx64 "\r\n", contentHash(files));
  return encodeBaseJournal(note.journal) + files + line;
}

bool decodePackSwitch(std::string_view bytes, PackSwitch& note) {
  note = PackSwitch{};
  PackSwitch read;
  const std::size_t end = bytes.find("\r\n");
  if (end == std::string_view::npos || !decodeBaseJournal(bytes, read.journal)) return false;
  const std::string files(bytes.substr(end + 2));
  if (std::sscanf(files.c_str(),
                  "tolvar switch %1d text %19" SCNd64 " %16" SCNx64 " index %19" SCNd64
                  " %16" SCNx64,
                  &read.version, &read.textLength, &read.textHash, &read.indexLength,
                  &read.indexHash) != 5 ||
      read.version < 1 || read.version > kSwitchVersion || read.textLength < 0 ||
      read.indexLength < 0)
    return false;
  // Every byte as it was written, the check included.
  if (!bytes.starts_with(encodePackSwitch(read))) return false;
  note = read;
  return true;
}

SwitchFile judgeSwitchFile(bool newNameThere, bool asNoted) {
  if (newNameThere) return asNoted ? SwitchFile::New : SwitchFile::Damaged;
  return asNoted ? SwitchFile::Switched : SwitchFile::Lost;
}

SwitchPlan planPackSwitch(SwitchFile text, SwitchFile index) {
  SwitchPlan plan;
  using F = SwitchFile;
  if (text == F::Damaged || index == F::Damaged) {
    plan.reason = text == F::Damaged ? "message.txt.new is not the file the pack wrote"
                                     : "message.ndx.new is not the file the pack wrote";
    return plan;
  }
  const auto there = [](F file) { return file == F::New || file == F::Switched; };
  if (there(text) && there(index)) {
    plan.action = SwitchPlan::Action::Finish;
    plan.renameText = text == F::New;
    plan.renameIndex = index == F::New;
    return plan;
  }
  if (text == F::Lost && index != F::Switched) {
    plan.action = SwitchPlan::Action::Abandon;
    plan.removeNewIndex = index == F::New;
    plan.reason = "the packed message.txt never reached the disk";
    return plan;
  }
  if (index == F::Lost && text == F::New) {
    plan.action = SwitchPlan::Action::Abandon;
    plan.removeNewText = true;
    plan.reason = "the packed message.ndx never reached the disk";
    return plan;
  }
  plan.reason = text == F::Lost
                    ? "message.ndx is the packed one but message.txt is not"
                    : "message.txt is the packed one but message.ndx is not; deleting message.ndx "
                      "lets the next run rebuild it from message.txt";
  return plan;
}
