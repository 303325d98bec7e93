// A small read-only file system for the tests: it shows the files of one folder, and the first
// read of each file waits a given time before it answers, as storage whose files are fetched or
// spun up on first use does (a synced folder with files on demand, a sleeping drive). A file whose
// name starts with "falla-" cannot be opened (an I/O error), as a file on failing storage.
//
//   kir-slow-first-read-fs SOURCE MOUNTPOINT DELAY_MS [fuse options]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string source;
std::chrono::milliseconds delay{0};
std::mutex read_once_lock;
std::set<std::string> read_once;  // the files whose first read has been answered

std::string real(const char* path) {
  return source + path;
}

int get_attributes(const char* path, struct stat* out, fuse_file_info*) {
  return ::lstat(real(path).c_str(), out) == 0 ? 0 : -errno;
}

int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  DIR* folder = ::opendir(real(path).c_str());
  if (folder == nullptr) return -errno;
  while (dirent* entry = ::readdir(folder))
    fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
  ::closedir(folder);
  return 0;
}

int open_file(const char* path, fuse_file_info* info) {
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (std::string(path).rfind("/falla-", 0) == 0) return -EIO;
  const int fd = ::open(real(path).c_str(), O_RDONLY);
  if (fd < 0) return -errno;
  info->fh = uint64_t(fd);
  info->direct_io = 1;  // every read reaches this file system, none is answered from a cache
  return 0;
}

int read_file(const char* path, char* data, size_t size, off_t offset, fuse_file_info* info) {
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(read_once_lock);
    first = read_once.insert(path).second;
  }
  if (first) std::this_thread::sleep_for(delay);
  const ssize_t n = ::pread(int(info->fh), data, size, offset);
  return n < 0 ? -errno : int(n);
}

int release_file(const char*, fuse_file_info* info) {
  ::close(int(info->fh));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  source = argv[1];
  delay = std::chrono::milliseconds(std::atoi(argv[3]));
  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.readdir = read_folder;
  operations.open = open_file;
  operations.read = read_file;
  operations.release = release_file;
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-f")};
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(int(args.size()), args.data(), &operations, nullptr);
}
