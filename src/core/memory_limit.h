// The memory a process may use, read from the system at run time.
//
// Local (no MPI); reads files under /proc and /sys and the process's limits.
// Thread-safe; call on the main thread, it reads files.
#pragma once

#include <cstdint>
#include <string>

// Bytes the process may use: the least of the machine's physical memory, the
// memory limit of its control group (its own group and every ancestor up to the
// mounted hierarchy's root) and what its address-space limit (RLIMIT_AS) leaves
// beside the address space it has mapped already (0 when none is left).
uint64_t MRQ_memory_available();

// The least memory limit that applies to a process from the texts of its
// /proc/<pid>/cgroup and /proc/<pid>/mountinfo files: cgroup v2 "memory.max"
// ("max" is no limit) and cgroup v1 "memory.limit_in_bytes", read from the mount
// points that mountinfo names. UINT64_MAX when no limit is set or readable.
uint64_t MRQ_cgroup_memory_limit(const std::string &cgroups, const std::string &mountinfo);

// The bytes of one OMP_STACKSIZE (or GOMP_STACKSIZE) text as the OpenMP runtime
// reads it: a decimal count with an optional unit b, k, m or g (any case;
// kilobytes without one), blanks allowed around both; 0 when the text is not
// such a count or the size does not fit 64 bits.
uint64_t MRQ_openmp_stack_size(const char *text);

// Bytes of address space that each thread the OpenMP runtime starts maps for its
// stack: the size OMP_STACKSIZE gives, else GOMP_STACKSIZE, else the default of
// new threads (which the C library takes from RLIMIT_STACK), plus a guard page.
uint64_t MRQ_openmp_thread_stack_bytes();
