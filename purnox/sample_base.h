#pragma once
// Builders for the purnox tests: message records, a message base made of
// them, and a small BBS tree (Tolvar.cfg, conf.dat, conference directories
// with tolvar.dat, message.txt, message.ndx and N.msg files).

#include <cstdint>
#include <string>
#include <vector>

#include "common/conference.h"

namespace sample {

// A record of message.txt: its header line and its text lines.
struct Record {
  std::string header;
  std::vector<std::string> lines;

  std::string bytes() const {
    std::string out = header + "\r\n";
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
  }
};

// Status ";" public, "P" private, "K" dropped by the packer.
inline Record record(long number, char status = ';', std::string to = "0005",
                     std::string from = "0001") {
  Record r;
  r.header = std::string(1, status) + ";;" + to + ";" + from + ";" + std::to_string(number);
  r.lines = {"             To:  ALL", "           From:  SYSOP",
             "        Subject:  message " + std::to_string(number), " ",
             "  text of message " + std::to_string(number)};
  return r;
}

inline std::vector<Record> records(long first, long last) {
  std::vector<Record> out;
  for (long n = first; n <= last; ++n) out.push_back(record(n));
  return out;
}

// message.txt and message.ndx as the host writes them.
struct Base {
  std::string text;
  std::string index;
};

inline std::string indexLine(const std::string& numberText, const std::string& to,
                             const std::string& from, std::int64_t offset) {
  std::string number = numberText.size() < 6 ? std::string(6 - numberText.size(), ' ') + numberText
                                             : numberText;
  return number + ";" + to + ";" + from + ";" + std::to_string(offset) + "\r\n";
}

inline Base base(const std::vector<Record>& recs) {
  Base b;
  for (const Record& r : recs) {
    std::string number = r.header.substr(13);
    b.index += indexLine(number, r.header.substr(3, 4), r.header.substr(8, 4),
                         static_cast<std::int64_t>(b.text.size()));
    b.text += r.bytes();
  }
  return b;
}

inline std::string stateRecord(const std::string& name, std::int32_t confNumber,
                               std::int32_t highest) {
  ConfStateRecord state;
  state.name = name;
  state.confNumber = confNumber;
  state.highest = highest;
  return encodeStateRecord(state);
}

// One conference of conf.dat: its group of five lines.
inline std::string confGroup(const std::string& numberAndName, const std::string& directoryText) {
  return numberAndName + "\r\n" + directoryText + "\r\nx\r\nx\r\nx\r\n";
}

}  // namespace sample
