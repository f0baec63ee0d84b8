/*
 * Turns a Packet into the bytes of a type 2+ mail packet and back, and picks the control lines out
 * of a message text. Writer and reader share one layout: a 58-byte header, then for each message a
 * 14-byte header, a 20-byte date and four NUL-ended texts, then a zero word as end mark. The
 * offsets the reader uses are the sums of what the writer appends, so a change to one side needs
 * the same change to the other. The reader stops at the first breach of the layout and describes
 * it in `error`.
 */
#include "tests/support/ftn_packet.h"

namespace testing_support {

namespace {

constexpr std::size_t kPacketHeaderSize = 58;
constexpr std::size_t kPackedHeaderSize = 14;
constexpr std::size_t kDateSize = 20;
constexpr int kCapabilityType2Plus = 0x0001;

// Low byte first: FE 00 gives 254. The casts keep bytes from 0x80 up from turning negative where
// char is signed. The caller must have checked that `at + 1` is inside `bytes`.
int word(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// A NUL-ended text of at most `limit` bytes before its NUL.
bool readText(std::string_view bytes, std::size_t& at, std::size_t limit, std::string& out) {
  // On failure neither `at` nor `out` changes; on success `at` moves past the NUL, ready for the
  // next field.
  const std::size_t end = bytes.find('\0', at);
  if (end == std::string_view::npos || end - at > limit) return false;
  out.assign(bytes.substr(at, end - at));
  at = end + 1;
  return true;
}

void putWord(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

std::string writePacket(const Packet& packet) {
  const PacketHeader& h = packet.header;
  std::string out;
  // The packet type is the literal 2 here, whatever the header's `packetType` holds.
  for (int value : {h.origNode, h.destNode, h.year, h.month, h.day, h.hour, h.minute, h.second,
                    h.baud, 2, h.origNet, h.destNet})
    putWord(out, value);
  out.append(2, '\0');  // product code and revision
  std::string password = h.password;
  // Pads or cuts to exactly 8 bytes, since the zones that follow sit at fixed offsets.
  password.resize(8, '\0');
  out += password;
  putWord(out, h.origZone);
  putWord(out, h.destZone);
  putWord(out, 0);  // auxiliary net
  // The capability word goes out twice, here with its bytes swapped: 0x0001 becomes 0x0100.
  putWord(out, (kCapabilityType2Plus >> 8 | kCapabilityType2Plus << 8) & 0xFFFF);
  out.append(2, '\0');
  putWord(out, kCapabilityType2Plus);
  for (int value : {h.origZone, h.destZone, h.origPoint, h.destPoint}) putWord(out, value);
  out.append(4, '\0');
  for (const PackedMessage& m : packet.messages) {
    for (int value : {2, m.origNode, m.destNode, m.origNet, m.destNet, m.attribute, m.cost})
      putWord(out, value);
    std::string date = m.dateTime;
    date.resize(kDateSize, '\0');
    out += date;
    for (const std::string* text : {&m.toName, &m.fromName, &m.subject, &m.text}) {
      out += *text;
      out.push_back('\0');
    }
  }
  putWord(out, 0);
  return out;
}

bool readPacket(std::string_view bytes, Packet& packet, std::string& error) {
  packet = Packet{};
  // With 60 bytes present, every fixed offset read below is in range.
  if (bytes.size() < kPacketHeaderSize + 2) {
    error = "shorter than a packet header and its end mark";
    return false;
  }
  PacketHeader& h = packet.header;
  h.origNode = word(bytes, 0);
  h.destNode = word(bytes, 2);
  h.year = word(bytes, 4);
  h.month = word(bytes, 6);
  h.day = word(bytes, 8);
  h.hour = word(bytes, 10);
  h.minute = word(bytes, 12);
  h.second = word(bytes, 14);
  h.baud = word(bytes, 16);
  h.packetType = word(bytes, 18);
  h.origNet = word(bytes, 20);
  h.destNet = word(bytes, 22);
  // Takes all 8 bytes, so a shorter password comes back with its NUL padding; the 20-byte date
  // does likewise.
  h.password.assign(bytes.substr(26, 8));
  const int capabilityCopy = word(bytes, 40);
  h.capabilityWord = word(bytes, 44);
  h.origZone = word(bytes, 46);
  h.destZone = word(bytes, 48);
  h.origPoint = word(bytes, 50);
  h.destPoint = word(bytes, 52);
  if (h.packetType != 2) {
    error = "packet type " + std::to_string(h.packetType);
    return false;
  }
  const int swapped = (capabilityCopy >> 8 | capabilityCopy << 8) & 0xFFFF;
  if ((h.capabilityWord & kCapabilityType2Plus) == 0 || swapped != h.capabilityWord) {
    error = "no type 2+ capability word";
    return false;
  }

  std::size_t at = kPacketHeaderSize;
  while (true) {
    if (at + 2 > bytes.size()) {
      error = "no end mark";
      return false;
    }
    const int type = word(bytes, at);
    // The end mark stands where the next message's type would, so zero ends the list.
    if (type == 0) {
      at += 2;
      break;
    }
    const std::string where = "message " + std::to_string(packet.messages.size() + 1);
    if (type != 2 || at + kPackedHeaderSize + kDateSize > bytes.size()) {
      error = where + ": packed message type " + std::to_string(type) + " or cut short";
      return false;
    }
    PackedMessage m;
    m.origNode = word(bytes, at + 2);
    m.destNode = word(bytes, at + 4);
    m.origNet = word(bytes, at + 6);
    m.destNet = word(bytes, at + 8);
    m.attribute = word(bytes, at + 10);
    m.cost = word(bytes, at + 12);
    at += kPackedHeaderSize;
    m.dateTime.assign(bytes.substr(at, kDateSize));
    at += kDateSize;
    if (!readText(bytes, at, 35, m.toName) || !readText(bytes, at, 35, m.fromName) ||
        !readText(bytes, at, 71, m.subject)) {
      error = where + ": a name or the subject is too long or has no NUL";
      return false;
    }
    // The limit can't be exceeded here, so only a missing NUL fails.
    if (!readText(bytes, at, bytes.size(), m.text)) {
      error = where + ": text without NUL";
      return false;
    }
    packet.messages.push_back(std::move(m));
  }
  if (at != bytes.size()) {
    error = "bytes after the end mark";
    return false;
  }
  return true;
}

// A last line without a CR counts too, and the \x01 is dropped: "\x01A\r\n\x01B" gives "A" and
// "B".
std::vector<std::string> controlLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // A linefeed after the CR belongs to the line end, not to the next line.
    while (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    if (!line.empty() && line.front() == '\x01') lines.emplace_back(line.substr(1));
    at = end + 1;
  }
  return lines;
}

}  // namespace testing_support
