#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace mivora::platformtest {

// A real file system of a few hundred kilobytes or megabytes (a tmpfs) mounted over a folder
// for one test, so that a store on it meets a full disk as a user's would; unmounted when the
// test ends, however it ends. Mounting needs root (the tests and CI run as root); elsewhere
// `mount` answers nothing and says why, and the test skips.
class SmallFileSystem {
 public:
  static std::unique_ptr<SmallFileSystem> mount(const std::filesystem::path& folder,
                                                std::size_t bytes, std::string& whyNot) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      whyNot = "a small file system cannot be mounted here: " + std::string(std::strerror(errno));
      return nullptr;
    }
    return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(folder));
  }

  // Detached at once even while a program still holds files on it.
  ~SmallFileSystem() { ::umount2(folder_.c_str(), MNT_DETACH); }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

 private:
  explicit SmallFileSystem(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
};

}  // namespace mivora::platformtest
