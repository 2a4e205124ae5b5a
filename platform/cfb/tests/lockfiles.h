// Lock files as writers of this machine and of others leave them, for the tests of the lock
// beside a compound file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace cfbtest {

inline std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The whole content of the file at path.
inline std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string StartTime(pid_t pid) {
  std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) in >> field;
  return field;
}

// A lock file as a writer of this machine, or of another one, leaves it.
inline std::string LockOfThisMachine(pid_t pid, const std::string& start) {
  char ns[128] = {};
  ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  return "host=here\nboot=" + ReadSmall("/proc/sys/kernel/random/boot_id") +
         "\npidns=" + std::string(ns, n > 0 ? static_cast<std::size_t>(n) : 0) + "\npid=" + std::to_string(pid) +
         "\nstart=" + start + "\nnonce=1\n";
}
inline const char kLockOfAnotherMachine[] =
    "host=elsewhere\nboot=00000000-1111-2222-3333-444444444444\npidns=pid:[1]\n"
    "pid=4242\nstart=1\nnonce=2\n";

// Sets the modification time of what is at path age back from now (flags: AT_SYMLINK_NOFOLLOW
// for a link itself).
inline void SetAge(const std::string& path, std::chrono::seconds age, int flags = 0) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[0].tv_sec -= age.count();
  times[1].tv_sec -= age.count();
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, flags), 0);
}

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
};

}  // namespace cfbtest
