// What the tests of files that several clients reach share: the folder's entries, a step of the
// layer made to fail or to run an action, and a share of their own (sshd and sshfs on the
// loopback address, from the shared test fixtures).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileio.h"
#include "lockfiles.h"
#include "testing_files/ssh_share.h"

namespace cfbtest {

namespace fs = std::filesystem;

inline std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A step of the layer made to fail with an error number, or to run an action first.
struct StepHook {
  cfb::IoStep at = cfb::IoStep::AnonymousFile;
  int failWith = 0;
  int count = 1;  // from the count-th such step on
  int seen = 0;
  void (*action)() = nullptr;
};
inline StepHook* g_step = nullptr;
inline int OnStep(cfb::IoStep s) {
  if (!g_step || s != g_step->at || ++g_step->seen < g_step->count) return 0;
  if (g_step->action) g_step->action();
  return g_step->failWith;
}
struct Hooked {
  explicit Hooked(StepHook& h) {
    g_step = &h;
    cfb::SetIoHook(&OnStep);
  }
  ~Hooked() {
    cfb::SetIoHook(nullptr);
    g_step = nullptr;
  }
};

using testing_files::SshShare;

// The folder's entries once the mounts have let go of what was removed while open. A FUSE
// client keeps such a file under a ".fuse_hidden" name until the file's release, which the
// kernel hands it after the closing process has gone on, perhaps after it has ended.
inline std::vector<std::string> EntriesOnceReleased(const fs::path& folder) {
  auto hidden = [](const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.rfind(".fuse_hidden", 0) == 0; });
  };
  std::vector<std::string> names = Entries(folder);
  for (int i = 0; i < 300 && hidden(names); ++i) {  // at most 30 s on a loaded machine
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    names = Entries(folder);
  }
  return names;
}

}  // namespace cfbtest
