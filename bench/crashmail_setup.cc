/*
 * Builds the input of a crashmail run and counts the messages in a packet. writeCrashmailSetup
 * makes the folders and the prefs file, and writePacket copies fields from fixed offsets of stored
 * messages into one packet. countPackedMessages depends on the same layout as writePacket: a
 * 58-byte header, then for each message 14 fixed bytes and five NUL-ended texts, then two zero
 * bytes. The two-byte numbers pass through putLe16 and le16, so the order of their bytes does not
 * depend on the machine.
 */
#include "bench/crashmail_setup.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr int kZone = 2;
constexpr int kNet = 254;
constexpr int kOwnNode = 108;
constexpr int kUplinkNode = 1;

bool readFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

// Keeps the low 16 bits, low byte first: 254 becomes FE 00.
void putLe16(std::string& out, long value) {
  const auto v = static_cast<std::uint16_t>(value);
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Gives 0 when the two bytes do not both lie inside `bytes`. The casts to unsigned char keep a
// byte of 0x80 or more from turning negative.
long le16(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return 0;
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A NUL-ended text of at most `width` bytes from a fixed field.
std::string fieldText(std::string_view bytes, std::size_t at, std::size_t width) {
  std::string text(bytes.substr(at, width));
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// The 58-byte header of a type 2+ packet (capability word 1).
std::string packetHeader() {
  std::string h;
  putLe16(h, kUplinkNode);  // origin node
  putLe16(h, kOwnNode);     // destination node
  putLe16(h, 1992);
  putLe16(h, 5);  // month, counted from 0
  putLe16(h, 1);
  putLe16(h, 21);
  putLe16(h, 5);
  putLe16(h, 0);
  putLe16(h, 0);     // baud
  // Nine two-byte fields come before it, so it lies at offset 18, where countPackedMessages looks
  // for it.
  putLe16(h, 2);     // packet type
  putLe16(h, kNet);  // origin net
  putLe16(h, kNet);  // destination net
  h += '\0';         // product code, low byte
  h += '\0';         // product revision, major
  h += std::string(8, '\0');  // password
  putLe16(h, kZone);  // origin zone (QMail's place)
  putLe16(h, kZone);  // destination zone
  putLe16(h, 0);      // aux net
  h += '\0';          // capability word, byte-swapped copy
  h += '\x01';
  h += '\0';  // product code, high byte
  h += '\0';  // product revision, minor
  putLe16(h, 1);  // capability word: type 2+
  putLe16(h, kZone);
  putLe16(h, kZone);
  putLe16(h, 0);  // origin point
  putLe16(h, 0);  // destination point
  // Brings the 54 bytes so far to the full 58; the first packed message must start exactly there.
  h += std::string(4, '\0');
  return h;
}

}  // namespace

fs::path crashmailPrefs(const fs::path& dir) { return dir / "crashmail.prefs"; }
fs::path crashmailAreaDir(const fs::path& dir) { return dir / "general"; }
fs::path crashmailInbound(const fs::path& dir) { return dir / "inbound"; }

bool writeCrashmailSetup(const fs::path& dir, const fs::path& runDir) {
  std::error_code ec;
  for (const char* sub : {"inbound", "outbound", "temp", "createpkt", "packets", "general", "bad", "netmail"})
    fs::create_directories(dir / sub, ec);
  if (ec) return false;
  // Made absolute so that the paths in the prefs file hold whatever directory crashmail is started
  // from.
  const fs::path root = fs::absolute(runDir);
  const auto q = [&root](const char* sub) {
    std::string quoted(1, '"');
    quoted += (root / sub).string();
    quoted += '"';
    return quoted;
  };
  // With the constants above this is "2:254/108.0", and the uplink is "2:254/1.0".
  const std::string own = std::to_string(kZone) + ":" + std::to_string(kNet) + "/" + std::to_string(kOwnNode) + ".0";
  const std::string uplink = std::to_string(kZone) + ":" + std::to_string(kNet) + "/" + std::to_string(kUplinkNode) + ".0";
  std::ofstream prefs(crashmailPrefs(dir));
  prefs << "SYSOP \"Bench Sysop\"\n"
        << "LOGFILE " << q("crashmail.log") << "\nLOGLEVEL 1\n"
        << "DUPEFILE " << q("crashmail.dupes") << " 200\nDUPEMODE IGNORE\n"
        << "LOOPMODE IGNORE\n"
        << "MAXPKTSIZE 1000000\nMAXBUNDLESIZE 1000000\n"
        << "DEFAULTZONE " << kZone << "\n"
        << "INBOUND " << q("inbound") << "\n"
        << "OUTBOUND " << q("outbound") << "\n"
        << "TEMPDIR " << q("temp") << "\n"
        << "CREATEPKTDIR " << q("createpkt") << "\n"
        << "PACKETDIR " << q("packets") << "\n"
        << "STATSFILE " << q("crashmail.stats") << "\n"
        << "AKA " << own << "\nDOMAIN \"FidoNet\"\n"
        << "NODE " << uplink << " \"\" \"\"\n"
        << "NETMAIL \"NETMAIL\" " << own << " MSG " << q("netmail") << "\n"
        << "AREA \"BAD\" " << own << " MSG " << q("bad") << "\n"
        << "AREA \"" << kCrashmailArea << "\" " << own << " MSG " << q("general") << "\n"
        << "EXPORT %" << uplink << "\n";
  return static_cast<bool>(prefs);
}

bool writePacket(const fs::path& packet, const std::vector<fs::path>& messages, const std::string& areaTag) {
  std::string out = packetHeader();
  std::string bytes;
  for (const fs::path& message : messages) {
    // The fixed header of a stored message takes 190 bytes, so every offset read below lies inside
    // it. The packet is built in memory and opened last, so a message that fails here leaves no
    // half-written file.
    if (!readFile(message, bytes) || bytes.size() < 190) return false;
    const std::string_view m = bytes;
    putLe16(out, 2);
    putLe16(out, le16(m, 168));  // origin node
    putLe16(out, le16(m, 166));  // destination node
    putLe16(out, le16(m, 172));  // origin net
    putLe16(out, le16(m, 174));  // destination net
    putLe16(out, le16(m, 186));  // attributes
    putLe16(out, le16(m, 170));  // cost
    std::string date = fieldText(m, 144, 20);
    // The date takes exactly 20 bytes with its NUL: a shorter one is padded with spaces, a longer
    // one cut.
    date.resize(19, ' ');
    out += date;
    out += '\0';
    out += fieldText(m, 36, 36);  // to
    out += '\0';
    out += fieldText(m, 0, 36);  // from
    out += '\0';
    out += fieldText(m, 72, 72);  // subject
    out += '\0';
    std::string_view text = m.substr(190);
    // The text is cut at its first NUL, because a NUL inside it would end the packed body early
    // and throw off a reader's place.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    out += "AREA:" + areaTag + "\r";
    out += text;
    out += '\0';
  }
  // Zero stands where the next message's marker 2 would be, which ends the walk in
  // countPackedMessages.
  out += std::string(2, '\0');
  std::ofstream file(packet, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

long countPackedMessages(const fs::path& packet) {
  std::string bytes;
  if (!readFile(packet, bytes)) return 0;
  const std::string_view p = bytes;
  if (p.size() < 60 || le16(p, 18) != 2) return 0;  // not a type 2 packet
  long count = 0;
  std::size_t at = 58;
  // The 14 bytes are the seven numbers writePacket puts first, marker included. A first message
  // with a 20-byte date, texts of 4, 4 and 3 bytes and a body of 15, NULs counted, runs from 58 to
  // 58 + 14 + 46 = 118, where the next marker is looked for.
  while (at + 14 <= p.size() && le16(p, at) == 2) {
    at += 14;
    for (int text = 0; text < 5 && at < p.size(); ++text) {  // date, to, from, subject, body
      const std::size_t nul = p.find('\0', at);
      // A text without its NUL moves `at` to the end, so the message is still counted and the walk
      // stops.
      at = nul == std::string_view::npos ? p.size() : nul + 1;
    }
    ++count;
  }
  return count;
}

}  // namespace bench
