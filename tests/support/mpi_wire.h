// The MPI_Bcast wire recorder of the MPI test programs that check a wire sequence:
// MPI_Bcast is intercepted through the profiling interface to record the datatype
// and count of every broadcast. The header defines MPI_Bcast: include it in one
// source file of a program only.
#pragma once

#include <mpi.h>

#include <vector>

namespace mpi_wire {

struct WireCall {
  MPI_Datatype type;
  int count;
  bool operator==(const WireCall &o) const { return type == o.type && count == o.count; }
};

// The broadcasts since the last wire.clear().
inline std::vector<WireCall> wire;

}  // namespace mpi_wire

extern "C" int MPI_Bcast(void *buffer, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  mpi_wire::wire.push_back({type, count});
  return PMPI_Bcast(buffer, count, type, root, comm);
}
