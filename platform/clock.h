#pragma once
// The system date and time, behind an interface so that tests fix the time.

#include <string>

namespace platform {

struct DateTime {
  int year = 1992;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

// Local time of the machine.
class SystemClock : public Clock {
 public:
  DateTime now() const override;
};

// Always the same moment; for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime at) : at_(at) {}
  DateTime now() const override { return at_; }
  void set(DateTime at) { at_ = at; }

 private:
  DateTime at_;
};

// "mm-dd-yyyy" and "hh:mm:ss" (24-hour clock).
std::string dateText(const DateTime& at);
std::string timeText(const DateTime& at);

}  // namespace platform
