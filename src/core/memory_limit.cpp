#include "core/memory_limit.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr uint64_t kNoLimit = UINT64_MAX;

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A limit file's value: a decimal byte count; "max", an empty or unreadable
// file or anything else is no limit.
uint64_t limit_value(const std::string &path) {
  const std::string text = file_text(path);
  if (text.empty() || text[0] < '0' || text[0] > '9') return kNoLimit;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || (*end != '\0' && *end != '\n')) return kNoLimit;
  return static_cast<uint64_t>(v);
}

std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

bool has_item(const std::string &list, const std::string &item) {
  const std::vector<std::string> items = split(list, ',');
  return std::find(items.begin(), items.end(), item) != items.end();
}

// One mounted cgroup hierarchy: what part of it is mounted where.
struct Hierarchy {
  std::string root;   // the hierarchy's path that the mount point shows
  std::string point;  // the mount point
};

// The memory hierarchy of version 2 (v2) or 1 from mountinfo lines:
// "id parent dev root point options [optional...] - fstype source superoptions".
bool find_hierarchy(const std::string &mountinfo, bool v2, Hierarchy *h) {
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, point, word;
    if (!(fields >> id >> parent >> dev >> root >> point)) continue;
    while (fields >> word && word != "-") {
    }
    std::string fstype, source, options;
    if (!(fields >> fstype >> source >> options)) continue;
    if (v2 ? fstype == "cgroup2" : fstype == "cgroup" && has_item(options, "memory")) {
      *h = {root, point};
      return true;
    }
  }
  return false;
}

// The process's path in the hierarchy from /proc/<pid>/cgroup lines
// "id:controllers:path": the v2 line has id 0 and no controllers.
bool find_group(const std::string &cgroups, bool v2, std::string *path) {
  std::istringstream lines(cgroups);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    if (v2 ? id == "0" && controllers.empty() : has_item(controllers, "memory")) {
      *path = line.substr(second + 1);
      return true;
    }
  }
  return false;
}

// The least limit of the group and its ancestors inside the mounted part.
uint64_t hierarchy_limit(const std::string &cgroups, const std::string &mountinfo, bool v2) {
  Hierarchy h;
  std::string path;
  if (!find_hierarchy(mountinfo, v2, &h) || !find_group(cgroups, v2, &path)) return kNoLimit;
  // Inside a container the mount may show only the group's own subtree.
  std::string below;
  if (h.root == "/")
    below = path;
  else if (path.compare(0, h.root.size(), h.root) == 0 &&
           (path.size() == h.root.size() || path[h.root.size()] == '/'))
    below = path.substr(h.root.size());
  const char *file = v2 ? "/memory.max" : "/memory.limit_in_bytes";
  uint64_t least = limit_value(h.point + file);
  std::string dir = below;
  while (!dir.empty() && dir != "/") {
    least = std::min(least, limit_value(h.point + dir + file));
    const size_t parent = dir.rfind('/');
    if (parent == std::string::npos) break;
    dir.erase(parent);
  }
  return least;
}

uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kNoLimit;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

// Bytes of address space the process has mapped: the first field of
// /proc/self/statm, in pages; 0 when unreadable.
uint64_t address_space_in_use() {
  std::istringstream statm(file_text("/proc/self/statm"));
  uint64_t pages = 0;
  const long page = sysconf(_SC_PAGESIZE);
  if (!(statm >> pages) || page <= 0) return 0;
  return pages * static_cast<uint64_t>(page);
}

// What is left of the address-space limit (RLIMIT_AS) beside what the process has
// mapped already (an MPI process maps a few hundred MB at its start).
uint64_t address_space_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur), used = address_space_in_use();
  return cap > used ? cap - used : 0;
}

}  // namespace

uint64_t MRQ_cgroup_memory_limit(const std::string &cgroups, const std::string &mountinfo) {
  return std::min(hierarchy_limit(cgroups, mountinfo, true), hierarchy_limit(cgroups, mountinfo, false));
}

uint64_t MRQ_memory_available() {
  const uint64_t group =
      MRQ_cgroup_memory_limit(file_text("/proc/self/cgroup"), file_text("/proc/self/mountinfo"));
  return std::min({physical_memory(), group, address_space_limit()});
}

uint64_t MRQ_openmp_stack_size(const char *text) {
  const auto *c = reinterpret_cast<const unsigned char *>(text);
  while (std::isspace(*c)) ++c;
  if (!std::isdigit(*c)) return 0;
  errno = 0;
  char *end = nullptr;
  const unsigned long long count = std::strtoull(reinterpret_cast<const char *>(c), &end, 10);
  if (errno != 0) return 0;
  c = reinterpret_cast<const unsigned char *>(end);
  while (std::isspace(*c)) ++c;
  int shift = 10;
  if (*c != '\0') {
    switch (std::tolower(*c)) {
      case 'b':
        shift = 0;
        break;
      case 'k':
        shift = 10;
        break;
      case 'm':
        shift = 20;
        break;
      case 'g':
        shift = 30;
        break;
      default:
        return 0;
    }
    ++c;
    while (std::isspace(*c)) ++c;
    if (*c != '\0') return 0;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) << shift;
  return bytes >> shift == count ? bytes : 0;
}

uint64_t MRQ_openmp_thread_stack_bytes() {
  uint64_t stack = 0;
  for (const char *name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char *text = std::getenv(name);
    if (text != nullptr && (stack = MRQ_openmp_stack_size(text)) != 0) break;
  }
  pthread_attr_t attr;
  size_t default_size = 0;
  if (stack == 0 && pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &default_size);
    pthread_attr_destroy(&attr);
    stack = default_size;
  }
  const long page = sysconf(_SC_PAGESIZE);
  return stack + static_cast<uint64_t>(page > 0 ? page : 0);
}
