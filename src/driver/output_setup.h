// The run's outputs, set up before any task runs, in this order: the folders of
// the coefficient-matrix files and of the network file are checked, rank 0 takes
// an exclusive lock on the run's list files (held until the process ends), and
// rank 0 removes the numbered list files that an earlier run of more processes
// left under the list prefix, so that the list files under the prefix are
// exactly this run's. Only then does any rank open a list file.
#pragma once

#include <string>

struct Args;

// Collective over MPI_COMM_WORLD: every rank calls it once, on its main thread,
// before the method's first balancer run; writes_csml says whether the method
// writes a->csml_file. Rank 0 runs the three steps below and tells every rank
// the outcome; a refusal ends every rank with its ERROR line and status 1
// before any rank has opened, removed or changed a list file.
void movral1_set_up_outputs(Args *a, bool writes_csml);

// The steps, local to rank 0. Each returns the ERROR line that refuses the run
// (ending in "\n"), or an empty text to go on.

// The folders that the -B prefix and (with writes_csml) the network file are
// created in must be folders this process may create files in (access(2), so a
// read-only mount is seen too). Creates and changes nothing.
std::string movral1_check_destinations(const Args *a, bool writes_csml);

// Opens rank 0's list file (creating it when absent, never truncating it) and
// takes an exclusive flock on it, kept in a->list_lock_fd until the process
// ends. Refused when another open file holds the lock. Where the file system
// cannot lock, prints a WARNING and goes on without the lock. Nothing to do
// without --out-list.
std::string movral1_lock_list_files(Args *a);

// Removes the files "<prefix>.NNNNNN" (exactly six digits) numbered `processes`
// or above, with one WARNING naming the first; nothing else under the prefix is
// touched (folders of such a name neither). A file that cannot be removed, or a
// folder that cannot be read, refuses the run. Nothing to do without --out-list
// or with --out-list-suffix 0.
std::string movral1_remove_earlier_list_files(const Args *a, int processes);
