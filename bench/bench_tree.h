#pragma once
// Generated BBS trees for the benchmark: the configuration, the host's files,
// conferences full of old mail and new stored messages to import. Every tree
// is written from a fixed seed, so two runs of the benchmark time the same
// bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A small fixed generator (xorshift).
struct Random {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
};
Random seededRandom(std::uint64_t seed);
std::uint32_t nextRandom(Random& r);
long below(Random& r, long n);  // 0 .. n-1

struct ConferenceSpec {
  int number = 1;
  std::string name;        // conf.dat's and the area line's name
  std::string dir;         // directory text in conf.dat, without the "\"
  std::string flags = "EO";
  long keep = 0;           // messages Purnox keeps; 0 writes no keep text
  long highest = 0;        // tolvar.dat's highest number
  long records = 0;        // BBS messages in the base, numbered 1 to records
};

struct HostSpec {
  long users = 3000;          // lines of quellin.usr besides the sysop
  long userListLines = 2000;  // lines of Fidouser.lst
  std::vector<ConferenceSpec> conferences;
};

// Tolvar.cfg in `root`; conf.dat, quellin.usr, Fidouser.lst and message.dat
// in root/bbs; tolvar.dat and dunletr.dat in each conference directory. The
// message base itself is written apart (writeBase), so that trees can share
// one base.
void writeHost(const std::filesystem::path& root, const HostSpec& host);

std::filesystem::path conferenceDir(const std::filesystem::path& root, const ConferenceSpec& conference);

struct BaseFigures {
  long records = 0;
  long long textBytes = 0;
  long long indexBytes = 0;
};

// message.txt and message.ndx of `records` host-written records numbered
// 1 to `records` (mean record about `meanRecordBytes`), and the matching
// dunletr.dat, in `dir`.
BaseFigures writeBase(const std::filesystem::path& dir, const ConferenceSpec& conference, long users,
                      long meanRecordBytes, std::uint64_t seed);

// Same records, written until message.txt holds at least `textBytes` bytes.
BaseFigures writeBaseOfSize(const std::filesystem::path& dir, const ConferenceSpec& conference, long users,
                            long meanRecordBytes, long long textBytes, std::uint64_t seed);

// The stored messages first.msg .. (first + count - 1).msg a mail processor
// leaves in an echomail area (mean about `meanBytes` each); returns their
// total size.
long long writeStoredMessages(const std::filesystem::path& dir, long first, long count, long users,
                              long meanBytes, std::uint64_t seed);

}  // namespace bench
