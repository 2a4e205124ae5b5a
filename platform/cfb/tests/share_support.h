// What the tests of files that several clients reach share: the folder's entries, a step of the
// layer made to fail or to run an action, a lock file's age set back, and a share of their own
// (sshd and sshfs on the loopback address).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileio.h"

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

// Sets the times of the file at path back by age.
inline void SetAge(const std::string& path, std::chrono::seconds age) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[0].tv_sec -= age.count();
  times[1].tv_sec -= age.count();
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// An ssh server of the test's own on a private port of the loopback address, and sshfs mounts
// of one folder through it: two clients of one share, each keeping its own locks.
class SshShare {
 public:
  explicit SshShare(const fs::path& dir) : dir_(dir) {}
  ~SshShare() {
    // A mount something still holds (a test that failed half-way) is let go of lazily, so that
    // nothing stays mounted and the folder's removal does not reach through it into the share.
    for (const fs::path& m : mounts_)
      Run("fusermount3 -u '" + m.string() + "' || fusermount -u '" + m.string() + "' || fusermount3 -uz '" +
          m.string() + "' || fusermount -uz '" + m.string() + "'");
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      ::waitpid(sshd_, nullptr, 0);
    }
  }
  // Why the share cannot be had here, or "".
  std::string Start() {
    if (::geteuid() != 0) return "needs root to mount a share";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh-keygen"})
      if (::access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    fs::create_directories("/run/sshd");  // the server's own empty folder
    const std::string d = dir_.string();
    if (Run("ssh-keygen -q -t ed25519 -N '' -f '" + d + "/host' && ssh-keygen -q -t ed25519 -N '' -f '" + d +
            "/client' && cp '" + d + "/client.pub' '" + d + "/authorized'") != 0)
      return "no keys";
    port_ = FreePort();
    std::ofstream(dir_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << d
                                        << "/host\nAuthorizedKeysFile " << d << "/authorized\nPidFile " << d
                                        << "/sshd.pid\nStrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
                                           "PasswordAuthentication no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n";
    sshd_ = ::fork();
    if (sshd_ == 0) {
      ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (d + "/sshd_config").c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 200; ++i) {  // at most 20 s on a loaded machine
      if (Run("ssh -q -p " + std::to_string(port_) + Options() + " root@127.0.0.1 true") == 0) return "";
      int status = 0;
      if (::waitpid(sshd_, &status, WNOHANG) == sshd_) {
        sshd_ = -1;
        return "the ssh server did not start";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "the ssh server did not answer";
  }
  // Starts the server and mounts `folder` (made here) at `one` and at `two`: two clients of one
  // share. Why it could not, or "".
  std::string StartTwoClients(const fs::path& folder, const fs::path& one, const fs::path& two) {
    if (std::string why = Start(); !why.empty()) return why;
    fs::create_directories(folder);
    if (std::string why = Mount(folder, one); !why.empty()) return why;
    return Mount(folder, two);
  }
  // Mounts `folder` at a new mount point; "" when it could not.
  std::string Mount(const fs::path& folder, const fs::path& at) {
    fs::create_directories(at);
    if (Run("sshfs -p " + std::to_string(port_) + Options() + " root@127.0.0.1:'" + folder.string() + "' '" +
            at.string() + "'") != 0)
      return "sshfs could not mount";
    mounts_.push_back(at);
    return "";
  }

 private:
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  std::string Options() const {
    return " -o IdentityFile=" + (dir_ / "client").string() +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes";
  }
  static int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }
  fs::path dir_;
  int port_ = 0;
  pid_t sshd_ = -1;
  std::vector<fs::path> mounts_;
};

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
