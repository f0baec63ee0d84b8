#pragma once
// The date and time texts of an imported record's date line, read from the
// 20-byte date and time field of the stored message header.

#include <string>
#include <string_view>

struct ImportDateTexts {
  std::string date;   // "01-06-92", or "????"
  std::string time;   // "9:05pm", or "????"
  bool faulty = false;  // the field tells no usable date or time: the log says so
};

// "Jan01Feb02...": a month's two digits follow its name.
constexpr std::string_view kMonthTable =
    "Jan01Feb02Mar03Apr04May05Jun06Jul07Aug08Sep09Oct10Nov11Dec12";

// `rawField` is the field as stored, NULs included. A field that begins with
// three spaces gives "????" for both texts; a field without a ":" at or after
// its tenth character keeps its date text and gives the time text "????".
ImportDateTexts importDateTexts(std::string_view rawField, bool dayFirst);
