// How a process ends when memory runs out: one ERROR line naming the step of the
// run it was in, then the end of the process, of the whole job under a launcher.
#pragma once

namespace movra {

// The step the run is in, named by the out-of-memory line ("reading the input
// file", ...); step is a string that lives as long as the process (a literal),
// or NULL for none. Set on the main thread; read from any thread.
void set_run_step(const char *step);
const char *run_step();

// Ends the process with "ERROR: Out of memory while <step>." ("ERROR: Out of
// memory." without a step) through MRQ_fatal: in a job of several processes the
// whole job ends. Allocates nothing; safe to call from any thread.
[[noreturn]] void out_of_memory();

// Ends the process as out_of_memory does when errno is ENOMEM: after a library
// call (fopen, say) that failed for want of memory. Returns otherwise.
void end_if_out_of_memory();

// While it lives, path names the result file being written (one at a time):
// the out-of-memory end removes that file, so that a file cut short is not left
// behind as if complete. Use on the main thread; path must outlive the guard.
class FileInProgress {
 public:
  explicit FileInProgress(const char *path);
  ~FileInProgress();
  FileInProgress(const FileInProgress &) = delete;
  FileInProgress &operator=(const FileInProgress &) = delete;
};

// p itself, or the out-of-memory end when p is NULL: the check of an allocation
// whose caller has no other answer to a failure.
template <class T>
T *allocated(T *p) {
  if (p == nullptr) out_of_memory();
  return p;
}

// From here on a failed operator new ends the process through out_of_memory
// instead of throwing std::bad_alloc; sets aside the memory that out_of_memory
// frees first, so that the end of the process has room to report. Call on the
// main thread.
void set_out_of_memory_handler();

}  // namespace movra
