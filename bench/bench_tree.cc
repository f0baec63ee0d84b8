#include "bench/bench_tree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A buffered output file; the generator never holds a whole file.
struct OutFile {
  std::FILE* handle = nullptr;
  std::string buffer;
  long long written = 0;
};

OutFile openOut(const fs::path& path) {
  OutFile out;
  out.handle = std::fopen(path.string().c_str(), "wb");
  if (out.handle == nullptr) std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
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

long long closeOut(OutFile& out) {
  if (out.handle != nullptr) {
    std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.handle);
    std::fclose(out.handle);
  }
  out.handle = nullptr;
  out.buffer.clear();
  out.buffer.shrink_to_fit();
  return out.written;
}

long long writeWhole(const fs::path& path, std::string_view bytes) {
  OutFile out = openOut(path);
  put(out, bytes);
  return closeOut(out);
}

// A small fixed generator, so every run of the benchmark writes the same tree.
struct Random {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
};

std::uint32_t nextRandom(Random& r) {
  r.state ^= r.state << 13;
  r.state ^= r.state >> 7;
  r.state ^= r.state << 17;
  return static_cast<std::uint32_t>(r.state >> 16);
}

long below(Random& r, long n) { return n <= 0 ? 0 : static_cast<long>(nextRandom(r) % static_cast<std::uint32_t>(n)); }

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

struct Person {
  std::string first;
  std::string last;
};

// Every index gives another name: first name, last name and, past the first
// 3072, endings that count on like digits.
Person person(long index) {
  Person p;
  p.first = std::string(kFirstNames[static_cast<std::size_t>(index % 48)]);
  p.last = std::string(kLastNames[static_cast<std::size_t>((index / 48) % 64)]);
  for (long q = index / (48 * 64); q > 0; q = (q - 1) / 16)
    p.last += kNameEndings[static_cast<std::size_t>((q - 1) % 16)];
  return p;
}

std::string fullName(const Person& p) { return p.first + " " + p.last; }

std::string addressOf(long index) {
  return std::to_string(1 + index % 2) + ":" + std::to_string(200 + index % 300) + "/" +
         std::to_string(1 + index % 997);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string userFieldOf(long user) {
  std::string digits = std::to_string(user % 10000);
  return std::string(4 - digits.size(), '0') + digits;
}

std::string numberFieldOf(long number) {
  std::string digits = std::to_string(number % 1000000);
  return std::string(6 - digits.size(), '0') + digits;
}

std::string sentence(Random& r, std::size_t length) {
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += ' ';
    line += kWords[static_cast<std::size_t>(below(r, kWords.size()))];
  }
  return line;
}

std::string twoDigits(long n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

// The user number of person `index` in quellin.usr; user 1 is the sysop.
long userNumberOf(long index) { return index + 2; }

struct BbsMessage {
  char status = ';';
  long recipient = 0;  // user number, 0 for all
  long sender = 1;
  std::string toLine;  // from column 19
  std::string fromName;
};

// One record as the host writes it: header line, To, From, Subject, Date,
// a line holding one space, the body.
std::string bbsRecord(Random& r, long number, const BbsMessage& m, std::string_view confName) {
  std::string record;
  record += std::string(1, m.status) + ";;" + userFieldOf(m.recipient) + ";" +
            userFieldOf(m.sender) + ";" + std::to_string(number);
  record += kCrLf;
  record += "             To:  " + m.toLine;
  record += kCrLf;
  record += "           From:  " + m.fromName;
  record += kCrLf;
  record += "        Subject:  " + sentence(r, 20 + static_cast<std::size_t>(below(r, 30)));
  record += kCrLf;
  const long hour = 1 + below(r, 12);
  std::string time = twoDigits(hour) + ":" + twoDigits(below(r, 60)) + (below(r, 2) ? "am" : "pm");
  record += "           Date:  " + twoDigits(1 + below(r, 12)) + "-" + twoDigits(1 + below(r, 28)) +
            "-91   Time:  " + time + "      Conf: " + std::string(confName);
  record += kCrLf;
  record += " ";
  record += kCrLf;
  const long lines = 4 + below(r, 8);
  for (long i = 0; i < lines; ++i) {
    record += "  " + sentence(r, 30 + static_cast<std::size_t>(below(r, 45)));
    record += kCrLf;
  }
  return record;
}

std::string indexLine(long number, const BbsMessage& m, long long offset) {
  return rightAligned(std::to_string(number), 6) + ";" + userFieldOf(m.recipient) + ";" +
         userFieldOf(m.sender) + ";" + std::to_string(offset) + std::string(kCrLf);
}

void putLe16(std::string& bytes, std::size_t at, long value) {
  const auto v = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

void putText(std::string& bytes, std::size_t at, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[at + i] = text[i];
}

// A stored message as a mail processor leaves it: the 190-byte header, a
// MSGID line, the text lines ended by CR, tear line, origin, SEEN-BY, PATH.
std::string storedMessage(Random& r, const std::string& from, const std::string& to, long number) {
  std::string bytes(190, '\0');
  putText(bytes, 0, 36, from);
  putText(bytes, 36, 36, to);
  putText(bytes, 72, 72, sentence(r, 20 + static_cast<std::size_t>(below(r, 30))));
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  putText(bytes, 144, 20,
          twoDigits(1 + below(r, 28)) + " " + std::string(kMonths[static_cast<std::size_t>(below(r, 12))]) +
              " 92  " + twoDigits(below(r, 24)) + ":" + twoDigits(below(r, 60)) + ":00");
  putLe16(bytes, 166, 108);         // destination node
  putLe16(bytes, 168, 1 + number % 900);  // origin node
  putLe16(bytes, 172, 254);         // origin net
  putLe16(bytes, 174, 254);         // destination net
  putLe16(bytes, 176, 2);
  putLe16(bytes, 178, 2);
  putLe16(bytes, 186, number % 7 == 0 ? 1 : 0);  // now and then private
  const std::string origin = "2:254/" + std::to_string(1 + number % 900);
  bytes += "\x01MSGID: " + origin + " " + std::to_string(100000 + number) + "\r";
  const long lines = 4 + below(r, 10);
  for (long i = 0; i < lines; ++i) bytes += sentence(r, 30 + static_cast<std::size_t>(below(r, 60))) + "\r";
  bytes += "--- Mailer 2.1\r";
  bytes += " * Origin: Somewhere on the network (" + origin + ")\r";
  bytes += "SEEN-BY: 254/1 108 " + std::to_string(1 + number % 900) + "\r";
  bytes += "\x01PATH: 254/" + std::to_string(1 + number % 900) + "\r";
  return bytes;
}

std::string stateRecord(std::string_view name, long confNumber, long highest) {
  std::string bytes(100, '\0');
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

// The conference's host files: message.txt and message.ndx with `records`
// (number, message) in order, dunletr.dat with the highest number addressed
// to each user, tolvar.dat with `highest`.
struct ConferenceFiles {
  fs::path dir;
  std::string name;
  long confNumber = 0;
  OutFile text;
  OutFile index;
  std::map<long, long> addressed;  // user number -> highest message number
};

ConferenceFiles openConference(const fs::path& dir, std::string name, long confNumber) {
  fs::create_directories(dir);
  ConferenceFiles c;
  c.dir = dir;
  c.name = std::move(name);
  c.confNumber = confNumber;
  c.text = openOut(dir / "message.txt");
  c.index = openOut(dir / "message.ndx");
  return c;
}

void addRecord(ConferenceFiles& c, Random& r, long number, const BbsMessage& m, bool hostKnows) {
  put(c.index, indexLine(number, m, c.text.written));
  put(c.text, bbsRecord(r, number, m, c.name));
  // The host's mail-waiting file knows the messages it had before the new ones.
  if (hostKnows && m.recipient > 0) c.addressed[m.recipient] = std::max(c.addressed[m.recipient], number);
}

long long closeConference(ConferenceFiles& c, long highest) {
  const long long textBytes = closeOut(c.text);
  closeOut(c.index);
  std::string waiting;
  for (const auto& [user, number] : c.addressed)
    waiting += userFieldOf(user) + ";000000;" + numberFieldOf(number) + std::string(kCrLf);
  waiting += '\x1a';
  writeWhole(c.dir / "dunletr.dat", waiting);
  writeWhole(c.dir / "tolvar.dat", stateRecord(c.name, c.confNumber, highest));
  return textBytes;
}

BbsMessage echoMessage(Random& r, const TreeSizes& sizes) {
  BbsMessage m;
  const long from = below(r, sizes.users);
  m.sender = userNumberOf(from);
  m.fromName = fullName(person(from));
  if (below(r, 10) < 3) {
    const long to = below(r, sizes.users);
    m.recipient = userNumberOf(to);
    m.toLine = fullName(person(to));
  } else {
    m.toLine = "All";
  }
  return m;
}

}  // namespace

long generalKeep(const TreeSizes& sizes) { return std::max(1L, sizes.existing / 4); }
long netmailKeep(const TreeSizes& sizes) { return std::max(1L, sizes.netmailExisting / 4); }

TreeFigures writeTree(const fs::path& root, const TreeSizes& sizes) {
  TreeFigures figures;
  Random r;
  const fs::path bbs = root / "bbs";
  fs::create_directories(bbs);

  writeWhole(root / "Tolvar.cfg",
             "; generated for the benchmark\r\n"
             "address,2:254/108\r\n"
             "address,1:234/5\r\n"
             "origin,The Benchmark BBS\r\n"
             "dunmere,bbs\r\n"
             "echolog,Echotoss.log\r\n"
             "fidolist,bbs\\Fidouser.lst\r\n"
             "area,1,General,2:254/108,EO," + std::to_string(generalKeep(sizes)) + " messages\r\n"
             "area,2,Netmail,2:254/108,NP," + std::to_string(netmailKeep(sizes)) + " messages\r\n");

  writeWhole(bbs / "conf.dat",
             "0;Main Board\r\n\r\npublic\r\n0\r\n0\r\n"
             "1;General\r\nGENERAL\\\r\npublic\r\n0\r\n0\r\n"
             "2;Netmail\r\nNETMAIL\\\r\nprivate\r\n0\r\n0\r\n");

  {
    OutFile users = openOut(bbs / "quellin.usr");
    put(users, "Sysop;x;Springfield;1<1992\r\n");
    for (long i = 0; i < sizes.users; ++i)
      put(users, fullName(person(i)) + ";x;Springfield;" + std::to_string(userNumberOf(i)) + "<1992\r\n");
    closeOut(users);
  }

  {
    // Sorted by name as the nodelist tools write it.
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(sizes.userListLines));
    for (long i = 0; i < sizes.userListLines; ++i) {
      const Person p = person(i);
      lines.push_back(padded(padded(p.last + ", " + p.first, 45) + addressOf(i), 60) + std::string(kCrLf));
    }
    std::sort(lines.begin(), lines.end());
    OutFile list = openOut(bbs / "Fidouser.lst");
    for (const std::string& line : lines) put(list, line);
    figures.userListBytes = closeOut(list);
  }

  writeWhole(bbs / "message.dat",
             "MAIN/000000/000000\r\nC001/" + numberFieldOf(sizes.existing) + "/000000\r\nC002/000000/" +
                 numberFieldOf(sizes.netmailExisting) + "\r\n");

  {
    // General: old mail, the stored messages the mail processor brought,
    // then the callers' new messages above them.
    ConferenceFiles general = openConference(bbs / "GENERAL", "General", 1);
    for (long n = 1; n <= sizes.existing; ++n) addRecord(general, r, n, echoMessage(r, sizes), true);
    const long firstExport = sizes.existing + sizes.imports + 1;
    for (long n = firstExport; n < firstExport + sizes.echoExports; ++n)
      addRecord(general, r, n, echoMessage(r, sizes), false);
    figures.messageTextBytes += closeConference(general, sizes.existing);

    for (long n = sizes.existing + 1; n <= sizes.existing + sizes.imports; ++n) {
      const long from = sizes.users + below(r, 10000);  // a stranger from the network
      const std::string to = below(r, 10) < 3 ? fullName(person(below(r, sizes.users))) : "All";
      figures.storedBytes +=
          writeWhole(bbs / "GENERAL" / (std::to_string(n) + ".msg"), storedMessage(r, fullName(person(from)), to, n));
    }
  }

  {
    // Netmail: private mail; most new messages name no address and are
    // looked up in Fidouser.lst, some of them in vain.
    ConferenceFiles netmail = openConference(bbs / "NETMAIL", "Netmail", 2);
    for (long n = 1; n <= sizes.netmailExisting; ++n) {
      BbsMessage m = echoMessage(r, sizes);
      m.status = 'P';
      if (m.recipient == 0) m.toLine = fullName(person(below(r, sizes.userListLines))) + "  (254/1)";
      addRecord(netmail, r, n, m, true);
    }
    for (long j = 0; j < sizes.netmailExports; ++j) {
      BbsMessage m = echoMessage(r, sizes);
      m.status = 'P';
      m.recipient = 0;
      const long listed = sizes.userListLines > 0 ? (j * 7919 + 13) % sizes.userListLines : 0;
      if (j % 5 == 0) {
        m.toLine = fullName(person(listed)) + " (" + addressOf(listed) + ")";
      } else if (j % 10 == 3) {
        m.toLine = fullName(person(sizes.userListLines + j));  // not in the list
      } else {
        m.toLine = fullName(person(listed));
      }
      addRecord(netmail, r, sizes.netmailExisting + 1 + j, m, false);
    }
    figures.messageTextBytes += closeConference(netmail, sizes.netmailExisting);
  }
  return figures;
}

}  // namespace bench
