/*
 * Writes the benchmark's input trees from a seeded pseudo-random stream. writeHost lays down the
 * configuration, the user files and a state file per conference; writeBase and writeBaseOfSize
 * share writeRecords, which fills a message text and its index together and differs between them
 * in its stop condition; writeStoredMessages makes numbered message files. One Random is passed
 * along by reference, so adding, dropping or moving a draw changes what is generated after it.
 * Output goes through OutFile, whose byte count also supplies the offsets kept in the index.
 */
#include "bench/bench_tree.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>

namespace bench {

namespace fs = std::filesystem;

// Spreads the seed over 64 bits with an odd multiplier, so different seeds give different
// products, and mixes that into the default state. Seed 0 leaves the default state as it is.
Random seededRandom(std::uint64_t seed) {
  Random r;
  r.state ^= seed * 0x9E3779B97F4A7C15ULL;
  // Zero is a fixed point of the shifts and xors in nextRandom: from it the stream would be zeros
  // without end.
  if (r.state == 0) r.state = 1;
  for (int i = 0; i < 8; ++i) nextRandom(r);
  return r;
}

// Steps the state by three xorshifts, whose order and distances define the stream, then returns
// bits 16 to 47.
std::uint32_t nextRandom(Random& r) {
  r.state ^= r.state << 13;
  r.state ^= r.state >> 7;
  r.state ^= r.state << 17;
  return static_cast<std::uint32_t>(r.state >> 16);
}

// Takes the draw modulo n. With n at or below 0 it returns 0 and draws nothing, so the stream does
// not advance. n is narrowed to 32 bits first and so has to stay below 2^32.
long below(Random& r, long n) { return n <= 0 ? 0 : static_cast<long>(nextRandom(r) % static_cast<std::uint32_t>(n)); }

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A buffered output file; the generator never holds a whole file.
struct OutFile {
  std::FILE* handle = nullptr;
  std::string buffer;
  // Bytes handed to put so far, whether flushed or still in the buffer, hence the file offset of
  // the next byte. addRecord relies on that.
  long long written = 0;
};

// A failed open is reported on stderr and gives a null handle, which put and closeOut test before
// they write.
OutFile openOut(const fs::path& path) {
  OutFile out;
  out.handle = std::fopen(path.c_str(), "wb");
  if (out.handle == nullptr) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return out;
}

void put(OutFile& out, std::string_view bytes) {
  out.buffer.append(bytes);
  out.written += static_cast<long long>(bytes.size());
  if (out.buffer.size() >= (1u << 20) && out.handle != nullptr) {
    std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.handle);
    out.buffer.clear();
  }
}

// Writes what put still holds, closes the file and returns the total put in. The handle is set to
// null, so a second call writes nothing and gives the same total.
long long closeOut(OutFile& out) {
  if (out.handle != nullptr) {
    std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.handle);
    std::fclose(out.handle);
  }
  out.handle = nullptr;
  std::string().swap(out.buffer);
  return out.written;
}

long long writeWhole(const fs::path& path, std::string_view bytes) {
  OutFile out = openOut(path);
  put(out, bytes);
  return closeOut(out);
}

constexpr std::array<std::string_view, 48> kFirstNames = {
    "James",   "Mary",    "John",    "Patricia", "Robert",    "Jennifer", "Michael", "Linda",
    "William", "Ruth",    "David",   "Barbara",  "Richard",   "Susan",    "Joseph",  "Jessica",
    "Thomas",  "Sarah",   "Charles", "Karen",    "Christoph", "Nancy",    "Daniel",  "Lisa",
    "Matthew", "Betty",   "Anthony", "Margaret", "Mark",      "Sandra",   "Donald",  "Ashley",
    "Steven",  "Kim",     "Paul",    "Emily",    "Andrew",    "Donna",    "Joshua",  "Michelle",
    "Kenneth", "Dorothy", "Kevin",   "Carol",    "Brian",     "Amanda",   "George",  "Melissa"};

constexpr std::array<std::string_view, 64> kLastNames = {
    "Smith",   "Johnson",  "Williams", "Brown",    "Jones",   "Garcia",  "Miller",   "Davis",
    "Rodrig",  "Martinez", "Hernan",   "Lopez",    "Gonzal",  "Wilson",  "Anderson", "Thomas",
    "Taylor",  "Moore",    "Jackson",  "Martin",   "Lee",     "Perez",   "Thompson", "White",
    "Harris",  "Sanchez",  "Clark",    "Ramirez",  "Lewis",   "Robinson", "Walker",  "Young",
    "Allen",   "King",     "Wright",   "Scott",    "Torres",  "Nguyen",  "Hill",     "Flores",
    "Green",   "Adams",    "Nelson",   "Baker",    "Hall",    "Rivera",  "Campbell", "Mitchell",
    "Carter",  "Roberts",  "Gomez",    "Phillips", "Evans",   "Turner",  "Diaz",     "Parker",
    "Cruz",    "Edwards",  "Collins",  "Reyes",    "Stewart", "Morris",  "Morales",  "Murphy"};

constexpr std::array<std::string_view, 16> kNameEndings = {
    "son", "man", "ley", "ford", "wood", "field", "stone", "berg",
    "er",  "ton", "well", "more", "by",  "dale",  "worth", "ing"};

constexpr std::array<std::string_view, 40> kWords = {
    "the",    "mail",    "network", "node",    "message", "board",  "modem",  "echo",
    "today",  "about",   "with",    "from",    "system",  "caller", "upload", "file",
    "area",   "please",  "reply",   "thanks",  "meeting", "tonight", "new",   "version",
    "driver", "printer", "disk",    "memory",  "config",  "batch",  "night",  "zone",
    "point",  "sysop",   "weekend", "problem", "works",   "fine",   "again",  "later"};

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every index gives another name: first name, last name and, past the first
// 3072, endings that count on like digits.
std::string personName(long index) {
  std::string name(kFirstNames[static_cast<std::size_t>(index % 48)]);
  name += ' ';
  name += kLastNames[static_cast<std::size_t>((index / 48) % 64)];
  // Counts in base 16 without a zero digit, lowest digit first, which is why 1 is taken off before
  // each division. Index 3072 has q = 1 and gives James Smithson; index 52224 has q = 17, appends
  // son, goes on with q = 1 and appends son again.
  for (long q = index / (48 * 64); q > 0; q = (q - 1) / 16) name += kNameEndings[static_cast<std::size_t>((q - 1) % 16)];
  return name;
}

// Must build the last name just as personName does, so that one index means the same person in
// both: 3072 gives Smithson, James.
std::string userListEntry(long index) {
  std::string last(kLastNames[static_cast<std::size_t>((index / 48) % 64)]);
  for (long q = index / (48 * 64); q > 0; q = (q - 1) / 16) last += kNameEndings[static_cast<std::size_t>((q - 1) % 16)];
  return last + ", " + std::string(kFirstNames[static_cast<std::size_t>(index % 48)]);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Adding 10000 and dropping the leading 1 leaves four digits with zeros in front: 7 gives 0007.
// Higher digits are lost, so user 10002 gives 0002.
std::string userFieldOf(long user) { return std::to_string(10000 + user % 10000).substr(1); }
std::string numberFieldOf(long number) { return std::to_string(1000000 + number % 1000000).substr(1); }

std::string twoDigits(long n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

std::string sentence(Random& r, std::size_t length) {
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += ' ';
    line += kWords[static_cast<std::size_t>(below(r, kWords.size()))];
  }
  return line;
}

// The user number of person `index` in quellin.usr; user 1 is the sysop.
long userNumberOf(long index) { return index + 2; }

// Record bodies and subjects are drawn from pools, so that a base of a
// million records is written at disk speed; headers differ in every record.
struct RecordPools {
  std::vector<std::string> bodies;
  std::vector<std::string> subjects;
};

RecordPools makePools(Random& r, long meanRecordBytes) {
  RecordPools pools;
  // About 230 bytes of header lines, body lines of about 57 bytes.
  const long meanLines = std::max(2L, (meanRecordBytes - 230) / 57);
  for (int i = 0; i < 512; ++i) {
    std::string body;
    // Spreads evenly from half the mean to one and a half times it. With 2650 bytes per record
    // meanLines is (2650 - 230) / 57 = 42, so a body gets 21 + 0..42, that is 21 to 63 lines.
    const long lines = meanLines / 2 + below(r, meanLines + 1);
    for (long j = 0; j < lines; ++j) {
      body += "  ";
      body += sentence(r, 30 + static_cast<std::size_t>(below(r, 45)));
      body += kCrLf;
    }
    pools.bodies.push_back(std::move(body));
  }
  for (int i = 0; i < 256; ++i) pools.subjects.push_back(sentence(r, 20 + static_cast<std::size_t>(below(r, 30))));
  return pools;
}

struct BaseWriter {
  OutFile text;
  OutFile index;
  std::map<long, long> addressed;  // user number -> highest message number
  std::string record;
};

// Composes one record and its index line from the same draws, so the two agree on number, sender
// and recipient. About three records in ten go to a user; the others go to All with recipient 0.
void addRecord(BaseWriter& w, Random& r, const RecordPools& pools, long number, long users,
               const std::string& confName) {
  const long from = below(r, users);
  const bool toUser = below(r, 10) < 3;
  const long to = toUser ? below(r, users) : 0;
  const long recipient = toUser ? userNumberOf(to) : 0;
  const long sender = userNumberOf(from);

  std::string& rec = w.record;
  rec.clear();
  rec += ";;;";
  rec += userFieldOf(recipient);
  rec += ';';
  rec += userFieldOf(sender);
  rec += ';';
  rec += std::to_string(number);
  rec += kCrLf;
  rec += "             To:  ";
  rec += toUser ? personName(to) : std::string("All");
  rec += kCrLf;
  rec += "           From:  ";
  rec += personName(from);
  rec += kCrLf;
  rec += "        Subject:  ";
  rec += pools.subjects[static_cast<std::size_t>(below(r, static_cast<long>(pools.subjects.size())))];
  rec += kCrLf;
  const long hour = 1 + below(r, 12);
  rec += "           Date:  " + twoDigits(1 + below(r, 12)) + "-" + twoDigits(1 + below(r, 28)) + "-91   Time:  " +
         twoDigits(hour) + ":" + twoDigits(below(r, 60)) + (below(r, 2) ? "am" : "pm") + "      Conf: " + confName;
  rec += kCrLf;
  rec += " ";
  rec += kCrLf;
  rec += pools.bodies[static_cast<std::size_t>(below(r, static_cast<long>(pools.bodies.size())))];

  // The index line has to be built before the record is put, because w.text.written is the offset
  // where the record begins. The fields before that offset have fixed widths: 6 for the number, 4
  // and 4 for the users and three semicolons, so it starts at column 17. Message 12 from user 7 to
  // All at the very start reads 12 after four spaces, then ;0000;0007;0.
  put(w.index, rightAligned(std::to_string(number), 6) + ";" + userFieldOf(recipient) + ";" + userFieldOf(sender) +
                   ";" + std::to_string(w.text.written) + std::string(kCrLf));
  put(w.text, rec);
  if (recipient > 0) w.addressed[recipient] = std::max(w.addressed[recipient], number);
}

// Closes both files, takes their sizes and writes a line per addressed user, in rising user number
// as the map is sorted. User 7 with 42 as highest number gives 0007;000000;000042.
BaseFigures finishBase(BaseWriter& w, const fs::path& dir, long records) {
  BaseFigures figures;
  figures.records = records;
  figures.textBytes = closeOut(w.text);
  figures.indexBytes = closeOut(w.index);
  std::string waiting;
  for (const auto& [user, number] : w.addressed)
    waiting += userFieldOf(user) + ";000000;" + numberFieldOf(number) + std::string(kCrLf);
  waiting += '\x1a';
  writeWhole(dir / "dunletr.dat", waiting);
  return figures;
}

BaseFigures writeRecords(const fs::path& dir, const ConferenceSpec& conference, long users, long meanRecordBytes,
                         long maxRecords, long long minTextBytes, std::uint64_t seed) {
  fs::create_directories(dir);
  Random r = seededRandom(seed);
  BaseWriter w;
  {
    const RecordPools pools = makePools(r, meanRecordBytes);
    w.text = openOut(dir / "message.txt");
    w.index = openOut(dir / "message.ndx");
    // Ends at whichever limit comes first. The size is tested before a record is added, so the
    // text may pass minTextBytes by part of a record. Numbers start at 1 because number is raised
    // before it is used.
    long number = 0;
    while (number < maxRecords && w.text.written < minTextBytes) addRecord(w, r, pools, ++number, users, conference.name);
    maxRecords = number;
  }
  return finishBase(w, dir, maxRecords);
}

void putLe16(std::string& bytes, std::size_t at, long value) {
  const auto v = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

// Copies at most width bytes and leaves the rest of the field as it was, here the zeros of the
// fresh header. A text that fills its width gets no closing zero.
void putText(std::string& bytes, std::size_t at, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[at + i] = text[i];
}

// A stored message as a mail processor leaves it: the 190-byte header, a
// MSGID line, the text lines ended by CR, tear line, origin, SEEN-BY, PATH.
std::string storedMessage(Random& r, const std::string& from, const std::string& to, long number, long meanLines) {
  std::string bytes(190, '\0');
  putText(bytes, 0, 36, from);
  putText(bytes, 36, 36, to);
  putText(bytes, 72, 72, sentence(r, 20 + static_cast<std::size_t>(below(r, 30))));
  putText(bytes, 144, 20,
          twoDigits(1 + below(r, 28)) + " " + std::string(kMonths[static_cast<std::size_t>(below(r, 12))]) + " 92  " +
              twoDigits(below(r, 24)) + ":" + twoDigits(below(r, 60)) + ":00");
  const long originNode = 1 + number % 900;
  putLe16(bytes, 166, 108);         // destination node
  putLe16(bytes, 168, originNode);  // origin node
  putLe16(bytes, 172, 254);         // origin net
  putLe16(bytes, 174, 254);         // destination net
  putLe16(bytes, 176, 2);
  putLe16(bytes, 178, 2);
  putLe16(bytes, 186, number % 7 == 0 ? 1 : 0);  // now and then private
  const std::string origin = "2:254/" + std::to_string(originNode);
  bytes += "\x01MSGID: " + origin + " " + std::to_string(100000 + number) + "\r";
  const long lines = meanLines / 2 + below(r, meanLines + 1);
  for (long i = 0; i < lines; ++i) bytes += sentence(r, 30 + static_cast<std::size_t>(below(r, 60))) + "\r";
  bytes += "--- Mailer 2.1\r";
  bytes += " * Origin: Somewhere on the network (" + origin + ")\r";
  bytes += "SEEN-BY: 254/1 108 " + std::to_string(originNode) + "\r";
  bytes += "\x01PATH: 254/" + std::to_string(originNode) + "\r";
  // Added as a single character; the same zero as a string literal would be an empty C string and
  // append nothing.
  bytes += '\0';
  return bytes;
}

std::string stateRecord(std::string_view name, long confNumber, long highest) {
  std::string bytes(100, '\0');
  // The name takes exactly 20 bytes, cut or filled with spaces, so that the numbers stay at
  // offsets 20 and 24. What follows from 28 on stays zero.
  std::string field(name.substr(0, 20));
  field.resize(20, ' ');
  bytes.replace(0, 20, field);
  const auto putLe32 = [&bytes](std::size_t at, long value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  putLe32(20, confNumber);
  putLe32(24, highest);
  return bytes;
}

std::string threeDigits(long n) { return std::to_string(1000 + n % 1000).substr(1); }

}  // namespace

fs::path conferenceDir(const fs::path& root, const ConferenceSpec& conference) { return root / "bbs" / conference.dir; }

void writeHost(const fs::path& root, const HostSpec& host) {
  const fs::path bbs = root / "bbs";
  fs::create_directories(bbs);

  std::string config =
      "; generated for the benchmark\r\n"
      "address,2:254/108\r\n"
      "address,1:234/5\r\n"
      "origin,The Benchmark BBS\r\n"
      "dunmere,bbs\r\n"
      "echolog,Echotoss.log\r\n"
      "fidolist,bbs\\Fidouser.lst\r\n";
  std::string confDat = "0;Main Board\r\n\r\npublic\r\n0\r\n0\r\n";
  std::string messageDat = "MAIN/000000/000000\r\n";
  // One pass fills the three texts, so that the conferences come in the same order in each. The
  // folder must exist before its tolvar.dat is written, since openOut creates no folders.
  for (const ConferenceSpec& c : host.conferences) {
    // Conference 1 named General with flags EO and keep 10000 gives
    // area,1,General,2:254/108,EO,10000 messages; keep 0 leaves the last field empty.
    config += "area," + std::to_string(c.number) + "," + c.name + ",2:254/108," + c.flags + "," +
              (c.keep > 0 ? std::to_string(c.keep) + " messages" : std::string()) + "\r\n";
    confDat += std::to_string(c.number) + ";" + c.name + "\r\n" + c.dir + "\\\r\npublic\r\n0\r\n0\r\n";
    messageDat += 'C';
    messageDat += threeDigits(c.number) + "/" + numberFieldOf(c.records) + "/000000\r\n";
    fs::create_directories(conferenceDir(root, c));
    writeWhole(conferenceDir(root, c) / "tolvar.dat", stateRecord(c.name, c.number, c.highest));
  }
  writeWhole(root / "Tolvar.cfg", config);
  writeWhole(bbs / "conf.dat", confDat);
  writeWhole(bbs / "message.dat", messageDat);

  // The sysop comes first as user 1, so the user number is also the line number.
  OutFile users = openOut(bbs / "quellin.usr");
  put(users, "Sysop;x;Springfield;1<1992\r\n");
  for (long i = 0; i < host.users; ++i)
    put(users, personName(i) + ";x;Springfield;" + std::to_string(userNumberOf(i)) + "<1992\r\n");
  closeOut(users);

  // Sorted by name as the nodelist tools write it.
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(host.userListLines));
  for (long i = 0; i < host.userListLines; ++i) {
    const std::string address = std::to_string(1 + i % 2) + ":" + std::to_string(200 + i % 300) + "/" +
                                std::to_string(1 + i % 997);
    lines.push_back(padded(padded(userListEntry(i), 45) + address, 60) + std::string(kCrLf));
  }
  std::sort(lines.begin(), lines.end());
  OutFile list = openOut(bbs / "Fidouser.lst");
  for (const std::string& line : lines) put(list, line);
  closeOut(list);
}

BaseFigures writeBase(const fs::path& dir, const ConferenceSpec& conference, long users, long meanRecordBytes,
                      std::uint64_t seed) {
  return writeRecords(dir, conference, users, meanRecordBytes, conference.records, 1LL << 62, seed);
}

BaseFigures writeBaseOfSize(const fs::path& dir, const ConferenceSpec& conference, long users, long meanRecordBytes,
                            long long textBytes, std::uint64_t seed) {
  // 999999 is the highest number that fits the six columns of the index line.
  return writeRecords(dir, conference, users, meanRecordBytes, 999999, textBytes, seed);
}

long long writeStoredMessages(const fs::path& dir, long first, long count, long users, long meanBytes,
                              std::uint64_t seed) {
  fs::create_directories(dir);
  Random r = seededRandom(seed);
  // About 330 bytes of header, MSGID and closing lines, text lines of about 62 bytes.
  const long meanLines = std::max(2L, (meanBytes - 330) / 62);
  long long total = 0;
  for (long n = first; n < first + count; ++n) {
    // Indexes from users up lie past those writeHost puts in quellin.usr when given the same
    // count.
    const std::string from = personName(users + below(r, 10000));  // a stranger from the network
    const std::string to = below(r, 10) < 3 ? personName(below(r, users)) : "All";
    total += writeWhole(dir / (std::to_string(n) + ".msg"), storedMessage(r, from, to, n, meanLines));
  }
  return total;
}

}  // namespace bench
