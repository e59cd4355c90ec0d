#include "core/out_of_memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/log.h"

namespace {

std::atomic<const char *> current_step{nullptr};
std::atomic<const char *> file_in_progress{nullptr};
// Memory kept back for the end of the process: freed first, it gives the log and
// MPI_Abort (whose messages allocate) the room they need.
constexpr size_t kReserveBytes = 1 << 20;
std::atomic<void *> reserve{nullptr};

}  // namespace

namespace movra {

void set_run_step(const char *step) { current_step.store(step, std::memory_order_relaxed); }

const char *run_step() { return current_step.load(std::memory_order_relaxed); }

void out_of_memory() {
  free(reserve.exchange(nullptr));
  if (const char *path = file_in_progress.exchange(nullptr)) remove(path);
  const char *step = run_step();
  if (step == nullptr) MRQ_fatal("ERROR: Out of memory.\n");
  MRQ_fatal("ERROR: Out of memory while %s.\n", step);
}

void end_if_out_of_memory() {
  if (errno == ENOMEM) out_of_memory();
}

FileInProgress::FileInProgress(const char *path) { file_in_progress.store(path); }

FileInProgress::~FileInProgress() { file_in_progress.store(nullptr); }

void set_out_of_memory_handler() {
  if (reserve.load() == nullptr) reserve.store(malloc(kReserveBytes));
  std::set_new_handler(out_of_memory);
}

}  // namespace movra
