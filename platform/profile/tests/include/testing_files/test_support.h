// Test fixtures that the tests of every layer share: a scratch folder removed at the end of the
// test, whole-file reads and writes in bytes, and a run in a child process.
#pragma once

#include <grp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_files {

// A fresh folder "<prefix>-XXXXXX" under the temporary folder; it goes, with what the test left
// in it, when this does, folders the test made unreadable or read-only too. A folder that
// cannot be made throws.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "xendora") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::remove_all(path_, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs child() in a child process of its own, which ends with exit code 0 when child() returns
// (without the parent's exit handlers); child() may end it sooner, by _exit or a signal, as a
// killed writer does. Answers the child's wait status, or -1 when no child could be made.
template <class F>
int RunInChild(F child) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// A folder standing for a medium that is unplugged and plugged in again while a test runs, with
// its files kept meanwhile: a bind mount of a folder of its own, in a mount namespace of the
// process's own, where the system allows it (root); else a folder that is swapped for an empty
// one, which is what an unmount leaves in a mount point. `at` is made; `keep` (a folder beside
// it, on the same file system) holds the files.
class UnpluggableFolder {
 public:
  UnpluggableFolder(std::filesystem::path at, std::filesystem::path keep) : at_(std::move(at)), keep_(std::move(keep)) {
    std::filesystem::create_directories(at_);
    std::filesystem::create_directories(keep_);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
      mounted_ = ::mount(keep_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~UnpluggableFolder() {
    if (mounted_ && plugged_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  UnpluggableFolder(const UnpluggableFolder&) = delete;
  UnpluggableFolder& operator=(const UnpluggableFolder&) = delete;

  const std::filesystem::path& path() const { return at_; }
  // Whether it is a mount (else the folder swap stands in for one).
  bool mounted() const { return mounted_; }
  // False when the medium could not be taken away or put back.
  bool Unplug() {
    if (!plugged_) return false;
    std::error_code ec;
    if (mounted_) {
      if (::umount2(at_.c_str(), MNT_DETACH) != 0) return false;
    } else {
      std::filesystem::rename(at_, keep_ / "away", ec);
      if (!ec) std::filesystem::create_directory(at_, ec);
    }
    plugged_ = ec ? plugged_ : false;
    return !ec && !plugged_;
  }
  bool PlugIn() {
    if (plugged_) return false;
    std::error_code ec;
    if (mounted_) {
      if (::mount(keep_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    } else {
      std::filesystem::remove(at_, ec);  // fails when something was left in the mount point
      if (!ec) std::filesystem::rename(keep_ / "away", at_, ec);
    }
    plugged_ = !ec;
    return plugged_;
  }

  // Only one file of the medium goes (removed, a copy of it kept aside), and comes back.
  bool RemoveFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::copy_file(file, Aside(file), ec) && std::filesystem::remove(file, ec);
  }
  bool RestoreFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::copy_file(Aside(file), file, ec) && std::filesystem::remove(Aside(file), ec);
  }

 private:
  std::filesystem::path Aside(const std::filesystem::path& file) const {
    return keep_.parent_path() / (keep_.filename().string() + "-aside-" + file.filename().string());
  }

  std::filesystem::path at_, keep_;
  bool mounted_ = false;
  bool plugged_ = true;
};
// Runs child() in a child process as a user who is not root, and answers the short text it
// returns (a few kilobytes at most: it waits in a pipe); "" when no child could be made. As
// root, the child first becomes the unprivileged user nobody (65534), so that file permissions
// hold for it as they do for any user; otherwise it runs as the calling user. The files child()
// needs must be open to that user.
template <class F>
std::string RunAsUser(F child) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string();
  const int status = RunInChild([&] {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(3);
    const std::string text = child();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return status == 0 ? text : std::string();
}

}  // namespace testing_files
