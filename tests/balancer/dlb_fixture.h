// Test helper: balancer records need a running MPI; the first test that needs one
// starts it (one process, never finalised, so that forked death tests can exit).
#pragma once

#include <gtest/gtest.h>
#include <mpi.h>

#include <memory>

#include "balancer/task_space.h"
#include "core/log.h"
#include "core/mpi_start.h"

class DlbTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    MRQ_init();
    int running = 0;
    MPI_Initialized(&running);
    if (!running) {
      int size = 1, rank = 0;
      MRQ_MPI_start(nullptr, nullptr, &size, &rank);
    }
  }
};

struct DlbDeleter {
  void operator()(MRQ_DLB *d) const { MRQ_DLB_delete(d); }
  void operator()(MRQ_DLB_Task *t) const { MRQ_DLB_Task_delete(t); }
  void operator()(MRQ_IntArray *a) const { MRQ_IntArray_delete(a); }
  void operator()(MRQ_DoubleArray *a) const { MRQ_DoubleArray_delete(a); }
  void operator()(MRQ_VarArray *v) const { MRQ_VarArray_delete(v); }
  void operator()(MRQ_Buff *b) const { MRQ_Buff_delete(b); }
};
template <typename T>
using Owned = std::unique_ptr<T, DlbDeleter>;
