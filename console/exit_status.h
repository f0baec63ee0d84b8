#pragma once
// What a program's exit status tells the batch job that started it.

namespace console {

constexpr int kExitDone = 0;          // everything was done
constexpr int kExitWithErrors = 1;    // the run finished; some message or conference had an error
constexpr int kExitStoppedEarly = 2;  // a configuration or host-file error stopped the run
constexpr int kExitUsage = 64;        // an argument the program does not take

}  // namespace console

#include <string_view>

#include "console/screen.h"

namespace console {

// The summary for a batch job on stderr when the status is not 0 and
// standard output is not a terminal (where nobody saw the screen):
// "tolvar: 3 errors, see Tolvar.log", or for a run that stopped early
// "tolvar: stopped: <error line>" and, when the error line had one, its
// detail line "tolvar: <host path>: <reason>" with the path made absolute,
// since cron starts the job in a folder the reader does not know.
void tellBatchJob(std::string_view program, int status, const Screen& screen,
                  std::string_view logName);

// Off a terminal, the screen's warnings also go to stderr as they are shown
// ("tolvar: +++ WARNING ..."), so that what cron mails tells them.
void sendWarningsToBatchJob(Screen& screen, std::string_view program);

}  // namespace console
