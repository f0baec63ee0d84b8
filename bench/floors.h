#pragma once
// The floors the programs are measured against: minimal readers and writers
// that move the same bytes as the program's pass, in large blocks, with as
// many flushes to the disk as the program made, spread evenly over what they
// write. bridge_bench runs each floor in a child process of its own, started
// as "bridge_bench --floor KIND ARGS...", so that it is timed and measured
// exactly like a program.
//
//   import CONFDIR TEXTBYTES INDEXBYTES SYNCS
//       reads every N.msg of CONFDIR whole and appends TEXTBYTES to
//       message.txt and INDEXBYTES to message.ndx
//   export CONFDIR PLANFILE SYNCS
//       reads message.txt once and creates the files PLANFILE names, each of
//       the size it gives ("name size" lines)
//   pack CONFDIR TEXTBYTES INDEXBYTES SYNCS
//       reads message.ndx, renames message.txt to message.bak, reads it and
//       writes its last TEXTBYTES as the new message.txt and INDEXBYTES of
//       index lines as the new message.ndx, then deletes message.bak
//   scan LISTFILE SYNCS
//       reads message.ndx of every conference directory LISTFILE names, one
//       a line, and writes its tolvar.dat back

namespace bench {

// Runs the floor that argv[2] names; returns the exit status.
int runFloor(int argc, char** argv);

}  // namespace bench
