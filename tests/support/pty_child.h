#pragma once
// A child process on a new pseudo-terminal, for tests of what the programs
// write to a terminal: the test reads everything the child writes, sends it
// signals by its process id and collects its end.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

class PtyChild {
 public:
  // Forks; the child gets a terminal of `columns` x `rows` in raw mode (no
  // line-end translation) as its standard input, output and error, runs
  // `body` and ends with _exit(0) when `body` returns.
  PtyChild(int columns, int rows, const std::function<void()>& body);
  // A child still running is killed (by its id) and collected.
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The terminal's own side: write to it to type, ioctl it to resize.
  int masterFd() const { return master_; }

  // Reads until the output holds `marker`; false after `seconds` or at the end.
  bool readUntil(std::string_view marker, int seconds = 20);
  // Reads until the child has closed the terminal; false after `seconds`.
  bool readToEnd(int seconds = 20);
  // Collects the child's end; the raw status of waitpid.
  int wait();

  const std::string& output() const { return output_; }

 private:
  // One read with a timeout; false at the end of the output.
  bool readSome(int milliseconds);

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  bool collected_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace testing_support
