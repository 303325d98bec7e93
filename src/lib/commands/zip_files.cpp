// zip_files: packs files into a new ZIP archive. Every entry is written alike, whatever the
// source file's own properties: Deflate at level 6, the time 1980-01-01 00:00, a Unix regular
// file with mode 0644, no comments, names stored exactly as given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/file_io.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTimeMidnight = 0x0000;
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;
constexpr uint64_t kLargestEntry = 0xFFFFFFFFull;
constexpr uint16_t kMadeByUnixZip20 = (3 << 8) | 20;

// Reads the whole file; answers 0 or the errno of the failure.
int read_whole_file(const std::string& path, std::string& bytes) {
  if (contains_nul(path)) return EINVAL;
  UniqueFd fd(open_file(path.c_str(), O_RDONLY));
  if (!fd.valid()) return errno;
  char buffer[256 * 1024];
  for (;;) {
    long count = read_some(fd.get(), buffer, sizeof buffer);
    if (count < 0) return errno;
    if (count == 0) return 0;
    bytes.append(buffer, size_t(count));
  }
}

// Closes the archive with the entries written so far; on failure the archive is dropped and
// the failure goes to the error output.
void close_partial(zip_t* archive, const std::string& path);

// Adds one entry whose data libzip owns; answers "" or the failure's text.
std::string add_entry(zip_t* archive, const std::string& name, std::string&& bytes) {
  void* data = nullptr;
  if (!bytes.empty()) {
    data = std::malloc(bytes.size());
    if (!data) return "memoria insuficiente";
    std::memcpy(data, bytes.data(), bytes.size());
  }
  zip_source_t* source = zip_source_buffer(archive, data, bytes.size(), 1);
  if (!source) {
    std::free(data);
    return zip_archive_error_text(archive);
  }
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return zip_archive_error_text(archive);
  }
  auto at = zip_uint64_t(index);
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive, at, kDosTimeMidnight, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
    std::string text = zip_archive_error_text(archive);
    zip_delete(archive, at);
    return text;
  }
  return {};
}

uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// The writer records its own ZIP version as "version made by"; every entry states ZIP 2.0 on a
// Unix host instead, which is what readers need to take the Unix mode from the attributes. The
// archive has no comment, so its end record is its last 22 bytes. Answers 0 or an errno.
int set_version_made_by(const std::string& path, uint16_t made_by) {
  UniqueFd fd(open_file(path.c_str(), O_RDWR));
  if (!fd.valid()) return errno;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return errno;
  if (info.st_size < 22) return EINVAL;
  unsigned char end[22];
  if (::pread(fd.get(), end, sizeof end, info.st_size - 22) != 22) return EIO;
  if (le32(end) != 0x06054b50) return EINVAL;
  uint32_t size = le32(end + 12);
  uint32_t offset = le32(end + 16);
  if (offset == 0xFFFFFFFFu || size == 0xFFFFFFFFu) return 0;  // ZIP64 directory: left as written
  std::vector<unsigned char> directory(size);
  if (size && ::pread(fd.get(), directory.data(), size, offset) != ssize_t(size)) return EIO;
  for (size_t at = 0; at + 46 <= directory.size();) {
    if (le32(&directory[at]) != 0x02014b50) return EINVAL;
    directory[at + 4] = uint8_t(made_by & 0xFF);
    directory[at + 5] = uint8_t(made_by >> 8);
    at += 46 + le16(&directory[at + 28]) + le16(&directory[at + 30]) + le16(&directory[at + 32]);
  }
  if (size && ::pwrite(fd.get(), directory.data(), size, offset) != ssize_t(size)) return errno;
  return fd.close();
}

void close_partial(zip_t* archive, const std::string& path) {
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "ZipWriter drop failed: %s\n", zip_archive_error_text(archive).c_str());
    zip_discard(archive);
    return;
  }
  set_version_made_by(path, kMadeByUnixZip20);
}

}  // namespace

Outcome zip_files(const std::vector<ZipEntry>& sources, const std::string& dst) {
  if (contains_nul(dst)) return nul_in_path();
  // Created (or emptied) here, so that a folder that is missing or not writable is reported as
  // the system's error before anything is packed.
  {
    UniqueFd probe(open_file(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!probe.valid()) return Outcome::failure(system_error_text(errno));
  }
  int code = 0;
  zip_t* archive = zip_open(dst.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return Outcome::failure(zip_error_text(code));

  std::set<std::string> names;
  for (const ZipEntry& entry : sources) {
    std::string bytes;
    if (int error = read_whole_file(entry.src, bytes)) {
      close_partial(archive, dst);
      return Outcome::failure(system_error_text(error));
    }
    if (!names.insert(entry.name).second) {
      close_partial(archive, dst);
      return Outcome::failure("invalid Zip archive: Duplicate filename");
    }
    if (bytes.size() > kLargestEntry) {
      close_partial(archive, dst);
      return Outcome::failure("Large file option has not been set");
    }
    std::string failure = add_entry(archive, entry.name, std::move(bytes));
    if (!failure.empty()) {
      close_partial(archive, dst);
      return Outcome::failure(failure);
    }
  }
  if (zip_close(archive) != 0) {
    std::string text = zip_archive_error_text(archive);
    zip_discard(archive);
    return Outcome::failure(text);
  }
  if (int error = set_version_made_by(dst, kMadeByUnixZip20)) {
    return Outcome::failure(system_error_text(error));
  }
  return Outcome::success();
}

}  // namespace kir::commands
