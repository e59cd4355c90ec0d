#include "core/memory_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/address_space.h"

namespace {

namespace fs = std::filesystem;

// A cgroup file tree in a fresh folder: write(path, text) puts text at path below it.
class GroupTree : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/movral1-cgroup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(root_ + path).parent_path());
    std::ofstream(root_ + path) << text;
  }
  // A mountinfo line of a cgroup hierarchy mounted at root_ + point showing `shown`.
  std::string mount(const std::string &shown, const std::string &point, const char *fstype,
                    const char *options) {
    return "40 36 0:36 " + shown + " " + root_ + point + " rw,relatime shared:9 - " + fstype + " " + fstype +
           " " + options + "\n";
  }
  std::string root_;
};

const char *const kV2Only = "0::/user.slice/job\n";
const char *const kHybrid = "4:memory:/batch/job\n1:name=systemd:/\n0::/\n";

TEST_F(GroupTree, Version2TakesTheLeastLimitOfTheGroupAndItsAncestors) {
  const std::string info = "36 27 0:32 / /sys rw - sysfs sysfs rw\n" + mount("/", "/v2", "cgroup2", "rw");
  write("/v2/user.slice/job/memory.max", "max\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kV2Only, info), UINT64_MAX);  // "max": no limit
  write("/v2/user.slice/memory.max", "3000000000\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kV2Only, info), 3000000000u);
  write("/v2/user.slice/job/memory.max", "2147483648\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kV2Only, info), 2147483648u);
}

TEST_F(GroupTree, Version1MemoryHierarchy) {
  const std::string info =
      mount("/", "/cpu", "cgroup", "rw,cpu") + mount("/", "/memory", "cgroup", "rw,memory");
  write("/memory/batch/job/memory.limit_in_bytes", "9223372036854771712\n");
  write("/cpu/batch/job/memory.limit_in_bytes", "1000\n");  // not the memory hierarchy
  EXPECT_EQ(MRQ_cgroup_memory_limit(kHybrid, info), 9223372036854771712u);
  write("/memory/batch/memory.limit_in_bytes", "536870912\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kHybrid, info), 536870912u);
}

// In a container the mount shows only the group's own subtree: its limit is at
// the mount point.
TEST_F(GroupTree, MountOfTheGroupsOwnSubtree) {
  const std::string info = mount("/batch/job", "/memory", "cgroup", "rw,memory");
  write("/memory/memory.limit_in_bytes", "1073741824\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kHybrid, info), 1073741824u);
}

// A group whose path only starts with the mounted root's text (/a/bc beside /a/b)
// is not inside the mounted part: only the mount point's limit is read.
TEST_F(GroupTree, GroupBesideTheMountedSubtree) {
  const std::string info = mount("/a/b", "/v2", "cgroup2", "rw");
  write("/v2/memory.max", "1073741824\n");
  write("/v2c/job/memory.max", "1000\n");
  write("/v2/c/job/memory.max", "2000\n");
  write("/v2/job/memory.max", "3000\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit("0::/a/bc/job\n", info), 1073741824u);
  EXPECT_EQ(MRQ_cgroup_memory_limit("0::/a/bc\n", info), 1073741824u);
  EXPECT_EQ(MRQ_cgroup_memory_limit("0::/a/b/job\n", info), 3000u);  // inside: its own limit counts
  EXPECT_EQ(MRQ_cgroup_memory_limit("0::/a/b\n", info), 1073741824u);
}

// A group path without a leading '/' ends the walk up at its first part.
TEST_F(GroupTree, RelativeGroupPath) {
  const std::string info = mount("/", "/v2", "cgroup2", "rw");
  write("/v2/memory.max", "1073741824\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit("0::job\n", info), 1073741824u);
}

TEST_F(GroupTree, NoHierarchyOrUnreadableLimitIsNoLimit) {
  EXPECT_EQ(MRQ_cgroup_memory_limit(kV2Only, ""), UINT64_MAX);
  EXPECT_EQ(MRQ_cgroup_memory_limit("", mount("/", "/v2", "cgroup2", "rw")), UINT64_MAX);
  const std::string info = mount("/", "/v2", "cgroup2", "rw");
  write("/v2/user.slice/job/memory.max", "garbage\n");
  EXPECT_EQ(MRQ_cgroup_memory_limit(kV2Only, info), UINT64_MAX);
}

// Under an address-space limit of what is mapped plus `spare`: exit 0 when the
// process may use the least of the spare part and unlimited, within 4 MiB for
// what the reading itself maps.
[[noreturn]] void exit_with_available_under_limit(uint64_t unlimited, uint64_t spare) {
  const uint64_t mapped = mapped_bytes();
  if (mapped == 0) exit(2);
  const rlimit limit{mapped + spare, mapped + spare};
  if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
  const uint64_t available = MRQ_memory_available(), expected = std::min(spare, unlimited);
  exit(available <= expected && available + (4 << 20) >= expected ? 0 : 1);
}

// Under a limit below what is mapped already nothing is left.
[[noreturn]] void exit_with_available_under_mapped_size() {
  const rlimit limit{mapped_bytes() / 2, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
  exit(MRQ_memory_available() == 0 ? 0 : 1);
}

// The address-space limit counts, less what the process has mapped already: a
// process under a lower RLIMIT_AS may use no more.
TEST(MemoryAvailable, HonoursTheAddressSpaceLimitBesideWhatIsMapped) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory exceeds any address-space limit";
#endif
  const uint64_t unlimited = MRQ_memory_available();
  const uint64_t physical =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(unlimited, 0u);
  EXPECT_LE(unlimited, physical);
  EXPECT_EXIT(exit_with_available_under_limit(unlimited, 3ull << 30), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exit_with_available_under_limit(unlimited, 64ull << 20), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exit_with_available_under_mapped_size(), testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(OpenMPStackSize, ReadAsTheOpenMPRuntimeReadsIt) {
  const struct {
    const char *text;
    uint64_t bytes;
  } cases[] = {
      {"512", 512u << 10},  // kilobytes without a unit
      {"4M", 4u << 20},    {" 2 g ", 2ull << 30},
      {"16b", 16},         {"64K", 64u << 10},
      {"3m", 3u << 20},    {"", 0},
      {"  ", 0},           {"abc", 0},
      {"4MB", 0},          {"-1", 0},
      {"1.5M", 0},         {"99999999999999999999", 0},
      {"17179869184G", 0},  // beyond 64 bits
  };
  for (const auto &c : cases) EXPECT_EQ(MRQ_openmp_stack_size(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(OpenMPStackSize, EnvironmentBeforeTheThreadDefault) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  unsetenv("OMP_STACKSIZE");
  unsetenv("GOMP_STACKSIZE");
  struct rlimit stack;
  getrlimit(RLIMIT_STACK, &stack);
  // The C library sizes new threads' stacks by RLIMIT_STACK when it is finite.
  if (stack.rlim_cur != RLIM_INFINITY) {
    EXPECT_EQ(MRQ_openmp_thread_stack_bytes(), stack.rlim_cur + page);
  }
  setenv("GOMP_STACKSIZE", "3M", 1);
  EXPECT_EQ(MRQ_openmp_thread_stack_bytes(), (3u << 20) + page);
  setenv("OMP_STACKSIZE", "5000", 1);
  EXPECT_EQ(MRQ_openmp_thread_stack_bytes(), 5000u * 1024 + page);
  setenv("OMP_STACKSIZE", "junk", 1);  // not a size: the next variable holds
  EXPECT_EQ(MRQ_openmp_thread_stack_bytes(), (3u << 20) + page);
  unsetenv("OMP_STACKSIZE");
  unsetenv("GOMP_STACKSIZE");
}
