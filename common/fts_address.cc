/*
 * Splits a written address at its colon, slash and dot, keeping each part both as text and as a
 * 16-bit value, and joins the parts again in several forms. The forms built from texts keep what
 * was written, such as leading zeros, while numericForm knows only the values.
 */
#include "common/fts_address.h"

#include "common/text.h"

bool hasAddressShape(std::string_view s) {
  return s.find(':') != std::string_view::npos && s.find('/') != std::string_view::npos;
}

FtsAddress parseFtsAddress(std::string_view s) {
  FtsAddress a;
  // Positions count from 1, and 0 means not found. In "2:310/4.1" they are 2, 6 and 8, which gives
  // the parts 2, 310, 4 and 1.
  std::size_t colon = text::find(s, ":");
  std::size_t slash = text::find(s, "/");
  std::size_t dot = text::find(s, ".");
  a.zoneText = text::trimLeft(text::left(s, colon > 0 ? colon - 1 : 0));
  if (slash > colon) {
    a.netText = std::string(text::mid(s, colon + 1, slash - colon - 1));
  }
  if (slash > 0) {
    if (dot > slash) {
      a.nodeText = std::string(text::mid(s, slash + 1, dot - slash - 1));
    } else {
      a.nodeText = std::string(text::mid(s, slash + 1));
    }
  }
  a.pointText = dot > 0 ? std::string(text::mid(s, dot + 1)) : "0";
  a.zone = text::readInt16(a.zoneText);
  a.net = text::readInt16(a.netText);
  a.node = text::readInt16(a.nodeText);
  a.point = text::readInt16(a.pointText);
  return a;
}

std::string fullForm(const FtsAddress& a) {
  return a.zoneText + ":" + a.netText + "/" + a.nodeText + "." + a.pointText;
}

std::string originForm(const FtsAddress& a) {
  std::string form = a.zoneText + ":" + a.netText + "/" + a.nodeText;
  if (a.point > 0) form += "." + a.pointText;
  return form;
}

std::string netForm(const FtsAddress& a) { return a.netText + "/" + a.nodeText; }

std::string numericForm(std::int16_t zone, std::int16_t net, std::int16_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}
