#pragma once
// A strict reader of type-2+ packets, the files in which mail travels
// between network nodes: the 58-byte packet header, then packed messages
// (a 14-byte header, the 20-byte date, to, from and subject as NUL-ended
// texts, the NUL-ended text), then two NUL bytes.

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct PacketHeader {
  int origNode = 0, destNode = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // month 0-11
  int baud = 0;
  int packetType = 0;
  int origNet = 0, destNet = 0;
  std::string password;  // the 8 bytes as written
  int origZone = 0, destZone = 0, origPoint = 0, destPoint = 0;
  int capabilityWord = 0;
};

struct PackedMessage {
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  int attribute = 0, cost = 0;
  std::string dateTime;  // the 20 bytes as written
  std::string toName, fromName, subject;
  std::string text;
};

struct Packet {
  PacketHeader header;
  std::vector<PackedMessage> messages;
};

// False, with `error` saying what and where, for anything that is not a
// well-formed type-2+ packet: a short header, packet type other than 2, a
// capability word without type 2+ or whose validation copy differs, a packed
// message of another type, a name longer than 35 or a subject longer than 71
// characters, a missing NUL, bytes after the end mark.
bool readPacket(std::string_view bytes, Packet& packet, std::string& error);

// The bytes of a type-2+ packet holding `packet` (the reader's inverse);
// texts are written as given, each with its NUL.
std::string writePacket(const Packet& packet);

// The control lines of a message text in order: the bytes after each 01h
// that begins a line, up to its CR.
std::vector<std::string> controlLines(std::string_view text);

}  // namespace testing_support
