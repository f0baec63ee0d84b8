/*
 * Compares the built lines with their exact bytes, line ends included, since a CR alone and a CR
 * LF are both in use. One table covers the fixed line kinds, the other the body lines with their
 * thresholds and the replaced 01h.
 */
#include "tolvar/stored_message_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StoredMessageLines, ExactBytesOfEveryLineKind) {
  const FtsAddress node = parseFtsAddress("2:254/108");
  // An origin with a point shows which lines keep it: MSGID and Origin give 2:254/108.3, while
  // INTL, SEEN-BY and PATH leave the point out.
  const FtsAddress point = parseFtsAddress("2:254/108.3");
  const platform::DateTime at{1992, 1, 6, 21, 5, 7};
  struct Case {
    std::string built, expected;
  };
  // Some literals are split after \x01 because C, F and A are hexadecimal digits and would be read
  // as part of the escape.
  const std::vector<Case> cases = {
      {msgline::productId("v1.0c"), "\x01PID: Tolvar v1.0c\r"},
      {msgline::messageId(point, "2a5763fd"), "\x01MSGID: 2:254/108.3 2a5763fd\r"},
      // A point origin is named by its node: the point goes in FMPT.
      {msgline::zoneCrossing("1:234/56", point), "\x01INTL 1:234/56 2:254/108\r"},
      {msgline::characterSet(), "\x01" "CHRS: CP437 2\r"},
      {msgline::originPoint(3), "\x01" "FMPT 3\r"},
      {msgline::destinationPoint(7), "\x01TOPT 7\r"},
      {msgline::separator(), " \r\n"},
      {msgline::tearLine("v1.0c"), "--- Via Tolvar v1.0c\r\n"},
      {msgline::originLine("The BBS", node), " * Origin: The BBS (2:254/108)\r"},
      {msgline::originLine("The BBS", point), " * Origin: The BBS (2:254/108.3)\r"},
      {msgline::seenBy(point), "SEEN-BY: 254/108\r"},
      {msgline::path(point), "\x01PATH: 254/108\r\n"},
      {msgline::via("v1.0c", node, at), "\x01Via Tolvar v1.0c 2:254/108.0,  01-06-1992 at 21:05:07\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(StoredMessageLines, BodyLines) {
  struct Case {
    std::string line;
    std::size_t threshold;
    std::string expected;
  };
  // Lengths of 80 and 81 stand on both sides of the threshold: only the shorter gets CR LF. A 01h
  // inside the text, as in the last case, stays.
  const std::vector<Case> cases = {
      {"  Hello", 81, "Hello\r\n"},
      {"", 81, "\r\n"},
      {"  ", 81, "\r\n"},
      {std::string(80, 'a'), 81, std::string(80, 'a') + "\r\n"},
      {std::string(81, 'a'), 81, std::string(81, 'a')},
      {"    " + std::string(61, 'b'), 65, std::string(61, 'b')},  // spaces count
      {"    " + std::string(60, 'b'), 65, std::string(60, 'b') + "\r\n"},
      {"  \x01" "AREA:FAKE", 81, "@AREA:FAKE\r\n"},
      {"x\x01y", 81, "x\x01y\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(msgline::bodyLine(c.line, c.threshold), c.expected);
  }
}

}  // namespace
