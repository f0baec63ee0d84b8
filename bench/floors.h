#pragma once
// The floors the programs are measured against: minimal programs that do the
// least work each job needs, as the job needs it. Each reads only what the
// program must read, writes the same bytes to the same files, and makes the
// same syncs, of the same kind, on the same files and in the same order as
// the program: bridge_bench traces both sides' syncs and reports any
// difference as a failed pair. What a floor leaves out is the program's own
// reasoning (parsing, converting, formatting, deciding), so that a ratio
// near 1 says the program spends its time where the job has to.
//
// bridge_bench runs each floor in a child process of its own, started as
// "bridge_bench --floor KIND ARGS... [--lock NAME] [--append NAME BYTES]...",
// so that it is timed and measured exactly like a program.
//
// Every floor also keeps what its program keeps of the run itself, as the
// program's untimed run left it: with "--lock NAME" it opens NAME (made if
// missing) and holds an exclusive flock on it for the whole run, and each
// "--append NAME BYTES" appends BYTES bytes to NAME at the end in one write
// (Tolvar.log, and the echo log where the floor writes none of its own).
// The screen's bytes go to /dev/null in the benchmark and are left out.
//
//   import CONFDIR HOSTDIR BATCHES TEXTBYTES INDEXBYTES
//       The import's durability in BATCHES batches: per batch it reads the
//       batch's N.msg whole, writes the batch's 64-byte entries and the
//       header to tolvar.jnl and syncs it (the first time the folder too,
//       for the note's name), then appends the batch's share of TEXTBYTES to
//       message.txt and of INDEXBYTES to message.ndx; at the end it syncs
//       both; then the bookkeeping: message.dat (in HOSTDIR) and dunletr.dat
//       read, written back and synced, and tolvar.dat written under a
//       temporary name, synced, renamed, the folder synced. It also reads
//       quellin.usr once (the user numbers) and tolvar.jnl.
//   export CONFDIR PLANFILE BATCHSIZE TEXTFROM AREANAME
//       Reads tolvar.jnl, message.ndx whole (no run can know which numbers it
//       holds without reading it) and message.txt from TEXTFROM (where the
//       first new record begins) to its end; adds AREANAME to Echotoss.log
//       and syncs it, writes Tolvar.ser under a temporary name, synced and
//       renamed, the folder synced; then writes the files PLANFILE names
//       ("name size" lines) as unnamed files, BATCHSIZE at a time: one syncfs,
//       then each gets its name (linkat), then the folder is synced; then
//       tolvar.dat as above.
//   pack CONFDIR TEXTBYTES INDEXBYTES SWAPBYTES
//       Reads message.ndx and message.txt whole, writes the last TEXTBYTES of
//       the text as message.txt.new and INDEXBYTES of index lines as
//       message.ndx.new, syncs both and the folder, writes message.swap
//       (SWAPBYTES) under a temporary name, synced and renamed, the folder
//       synced, renames each new file over the old one with a folder sync
//       after each, writes and syncs tolvar.jnl, removes message.swap and
//       syncs the folder.
//   pack-searching CONFDIR TEXTBYTES INDEXBYTES SWAPBYTES
//       The pack's floor that also finds every ";" of message.txt with
//       memchr as it reads it: the least a pack that finds every header line
//       looks at. Timed against the pack's floor, not as a floor of Purnox.
//   scan LISTFILE
//       For every conference folder LISTFILE names (one a line): reads
//       tolvar.dat (the highest number, which only it holds) and lists the
//       folder once (stored messages above it are new, and only a listing
//       finds them: a mail processor numbers them as it likes), then reads
//       tolvar.jnl whole and the first and last 64 bytes of message.ndx
//       (what the note's record of the index is checked against). Writes
//       nothing else and syncs nothing, as a quiet scan does.

namespace bench {

// Runs the floor that argv[2] names; returns the exit status.
int runFloor(int argc, char** argv);

}  // namespace bench
