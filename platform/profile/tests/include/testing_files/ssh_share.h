// A network share for tests: an ssh server of the test's own on a private port of the loopback
// address, sshfs mounts of folders through it, and a server that stops answering on demand.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_files {

// Mounts made here are two clients of one share when they mount one folder, each keeping its own
// locks. Everything ends with the object: a stopped server is let go on first, then the mounts
// are detached (lazily, so that a process still using one does not keep it) and the server ends.
class SshShare {
 public:
  explicit SshShare(const std::filesystem::path& dir) : dir_(dir) {}
  ~SshShare() {
    Resume();
    for (const std::filesystem::path& m : mounts_)
      Run("fusermount3 -uz '" + m.string() + "' || fusermount -uz '" + m.string() + "'");
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      ::waitpid(sshd_, nullptr, 0);
    }
  }
  SshShare(const SshShare&) = delete;
  SshShare& operator=(const SshShare&) = delete;

  // Why the share cannot be had here, or "".
  std::string Start() {
    if (::geteuid() != 0) return "needs root to mount a share";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh-keygen"})
      if (::access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    std::filesystem::create_directories("/run/sshd");  // the server's own empty folder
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
  std::string StartTwoClients(const std::filesystem::path& folder, const std::filesystem::path& one,
                              const std::filesystem::path& two) {
    if (std::string why = Start(); !why.empty()) return why;
    std::filesystem::create_directories(folder);
    if (std::string why = Mount(folder, one); !why.empty()) return why;
    return Mount(folder, two);
  }

  // Mounts `folder` at a new mount point; "" when it could not.
  std::string Mount(const std::filesystem::path& folder, const std::filesystem::path& at) {
    std::filesystem::create_directories(at);
    if (Run("sshfs -p " + std::to_string(port_) + Options() + " root@127.0.0.1:'" + folder.string() + "' '" +
            at.string() + "'") != 0)
      return "sshfs could not mount";
    mounts_.push_back(at);
    return "";
  }

  // The share stops answering: every process of the server serving a connection is stopped
  // (SIGSTOP), the mounts stay. The listening server itself is left running.
  void Stall() {
    for (pid_t p : Descendants(sshd_))
      if (::kill(p, SIGSTOP) == 0) stopped_.push_back(p);
  }
  // The share answers again.
  void Resume() {
    for (pid_t p : stopped_) ::kill(p, SIGCONT);
    stopped_.clear();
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
  // The processes below `root`, from /proc: each process's parent is the fourth field of its stat.
  static std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
    if (DIR* proc = ::opendir("/proc")) {
      while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2) parents.emplace_back(pid, parent);
      }
      ::closedir(proc);
    }
    std::set<pid_t> below{root};
    std::vector<pid_t> found;
    for (bool grew = root > 0; grew;) {
      grew = false;
      for (const auto& [pid, parent] : parents) {
        if (below.count(parent) && !below.count(pid)) {
          below.insert(pid);
          found.push_back(pid);
          grew = true;
        }
      }
    }
    return found;
  }

  std::filesystem::path dir_;
  int port_ = 0;
  pid_t sshd_ = -1;
  std::vector<std::filesystem::path> mounts_;
  std::vector<pid_t> stopped_;
};

}  // namespace testing_files
