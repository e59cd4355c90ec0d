// Test helper: the address space a process has mapped, for death tests that
// lower RLIMIT_AS in the child to make an allocation fail. The sanitizer's
// shadow memory exceeds any such limit: those tests skip under it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Bytes of address space mapped, from the "VmSize:" line of /proc/self/status;
// 0 when it cannot be read.
inline uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  uint64_t kib = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kib) return kib << 10;
  return 0;
}
