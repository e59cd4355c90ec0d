#include "core/out_of_memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include "core/log.h"

namespace {

std::atomic<const char *> current_step{nullptr};
std::atomic<const char *> file_in_progress{nullptr};

}  // namespace

namespace movra {

void set_run_step(const char *step) { current_step.store(step, std::memory_order_relaxed); }

const char *run_step() { return current_step.load(std::memory_order_relaxed); }

void out_of_memory() {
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

void set_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

}  // namespace movra
