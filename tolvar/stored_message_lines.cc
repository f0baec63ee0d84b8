/*
 * Builds the control, body and trailer lines of a stored message as plain strings. The control
 * lines share control(), which puts the 01h byte in front, and each builder adds its own line end.
 * Body lines go through appendBodyLine, which works directly on the growing text; bodyLine is the
 * same for a single line.
 */
#include "tolvar/stored_message_lines.h"

#include "common/text.h"

namespace msgline {

namespace {
constexpr std::string_view kCr = "\r";
constexpr std::string_view kCrLf = "\r\n";

std::string control(std::string_view body) { return kControl + std::string(body); }
}  // namespace

std::string productId(std::string_view version) {
  return control("PID: Tolvar ") + std::string(version) + std::string(kCr);
}

std::string messageId(const FtsAddress& origin, std::string_view serialHex) {
  return control("MSGID: ") + originForm(origin) + " " + std::string(serialHex) + std::string(kCr);
}

std::string zoneCrossing(std::string_view destinationNumeric, const FtsAddress& origin) {
  return control("INTL ") + std::string(destinationNumeric) + " " +
         numericForm(origin.zone, origin.net, origin.node) + std::string(kCr);
}

std::string characterSet() { return control("CHRS: CP437 2") + std::string(kCr); }

std::string originPoint(std::int16_t point) {
  return control("FMPT ") + text::digits(point) + std::string(kCr);
}

std::string destinationPoint(std::int16_t point) {
  return control("TOPT ") + text::digits(point) + std::string(kCr);
}

std::string bodyLine(std::string_view bbsLine, std::size_t joinThreshold) {
  std::string line;
  appendBodyLine(line, bbsLine, joinThreshold);
  return line;
}

// The spaces go first, because removing them can bring a 01h to the front: "  " 01h "AREA:FAKE"
// becomes "@AREA:FAKE".
void appendBodyLine(std::string& out, std::string_view bbsLine, std::size_t joinThreshold) {
  // Marks where this line begins, so that the search below does not touch lines already in the
  // text.
  const std::size_t from = out.size();
  const std::size_t firstWritten = bbsLine.find_first_not_of(' ');
  // A line of spaces only adds no text here, but still gets its line end below if it is short
  // enough.
  if (firstWritten != std::string_view::npos) out.append(bbsLine.substr(firstWritten));
  // Readers of the network skip linefeeds and soft returns (8Dh), so a 01h
  // behind them would still begin the line.
  const std::size_t first = out.find_first_not_of("\n\x8d", from);
  if (first != std::string::npos && out[first] == kControl) out[first] = kNeutralisedControl;
  // Measures the line as it came, with its leading spaces: 4 spaces and 61 letters make 65, which
  // at a threshold of 65 leaves out the line end.
  if (bbsLine.size() < joinThreshold) out += kCrLf;
}

std::string separator() { return std::string(" \r\n"); }

std::string tearLine(std::string_view version) {
  return "--- Via Tolvar " + std::string(version) + std::string(kCrLf);
}

std::string originLine(std::string_view originText, const FtsAddress& origin) {
  return " * Origin: " + std::string(originText) + " (" + originForm(origin) + ")" +
         std::string(kCr);
}

std::string seenBy(const FtsAddress& origin) { return "SEEN-BY: " + netForm(origin) + std::string(kCr); }

std::string path(const FtsAddress& origin) {
  return control("PATH: ") + netForm(origin) + std::string(kCrLf);
}

std::string via(std::string_view version, const FtsAddress& origin,
                const platform::DateTime& at) {
  return control("Via Tolvar ") + std::string(version) + " " + fullForm(origin) + ",  " +
         platform::dateText(at) + " at " + platform::timeText(at) + std::string(kCrLf);
}

}  // namespace msgline
