#pragma once
// A child process whose standard output is a pipe, as in a cron job or a
// shell pipeline: the test reads what the pipe holds while the child runs,
// can wait for the child to stop at a known point (SIGSTOP), sends it
// signals by its process id and collects its end. Standard error goes to a
// file of its own.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

class PipeChild {
 public:
  // Forks; the child gets the pipe as standard output, /dev/null as standard
  // input and `errorsTo` as standard error, runs `body` and ends with
  // _exit(0) when `body` returns.
  explicit PipeChild(const std::function<void()>& body, const std::string& errorsTo = "/dev/null");
  // A child still running is killed (by its id) and collected.
  ~PipeChild();
  PipeChild(const PipeChild&) = delete;
  PipeChild& operator=(const PipeChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads until the output holds `marker`; false at the end of the output or
  // after `seconds` (a guard against a test that would hang, not a measure).
  bool readUntil(std::string_view marker, int seconds = 60);
  // Takes what the pipe holds now, without waiting for more.
  void readWaiting();
  // Reads until the child has closed the pipe; false after `seconds`.
  bool readToEnd(int seconds = 60);
  // Waits until the child stops itself (SIGSTOP); false when it ended instead.
  bool waitStopped();
  // Collects the child's end; the raw status of waitpid.
  int wait();

  const std::string& output() const { return output_; }

 private:
  // One read of what is there, waiting up to `milliseconds`; false at the end.
  bool readSome(int milliseconds);

  pid_t pid_ = -1;
  int read_ = -1;
  bool ended_ = false;
  bool collected_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace testing_support
