#pragma once
// Test helpers for file work: a temporary directory removed with all it
// holds, and a way to run a check without root's power to ignore
// permission bits (CI runs as root).
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tv_test {

class ScratchDir {
 public:
  ScratchDir() {
    char templ[] = "/tmp/quorin-files-XXXXXX";
    if (::mkdtemp(templ) != nullptr) Path_ = templ;
    // Open to all, so that a check run as an unprivileged user reaches it.
    ::chmod(Path_.c_str(), 0755);
  }
  ~ScratchDir() {
    std::error_code ignored;
    // Give back permissions a test took away, or removal fails for non-root.
    for (auto it = std::filesystem::recursive_directory_iterator(Path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(Path_.c_str(), 0755);
    std::filesystem::remove_all(Path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return Path_; }
  std::string operator/(const std::string& name) const { return Path_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = *this / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string MakeDir(const std::string& name) const {
    const std::string path = *this / name;
    ::mkdir(path.c_str(), 0755);
    return path;
  }

 private:
  std::string Path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit code of RunUnprivileged when the privileges could not be dropped.
inline constexpr int kCannotDropPrivileges = 250;

// Runs `check` as a user that permission bits bind and returns its result
// (0..249). Not root: runs it right here. Root: runs it in a child process
// that has become "nobody" (65534), since root opens any file for writing
// whatever its mode.
template <typename Check>
int RunUnprivileged(Check check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(kCannotDropPrivileges);
    }
    ::_exit(check());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return kCannotDropPrivileges;
  }
  return WEXITSTATUS(status);
}

}  // namespace tv_test
