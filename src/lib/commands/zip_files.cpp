// zip_files: packs files into a new ZIP archive. Every entry is written alike, whatever the
// source file's own properties: Deflate at level 6, the time 1980-01-01 00:00, a Unix regular
// file with mode 0644, no comments, names stored exactly as given. The archive is built in
// memory and written through the file layer in one piece.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTimeMidnight = 0x0000;
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;
constexpr uint64_t kLargestEntry = 0xFFFFFFFFull;
constexpr uint16_t kMadeByUnixZip20 = (3 << 8) | 20;

uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// The writer records its own ZIP version as "version made by"; every entry states ZIP 2.0 on a
// Unix host instead, which is what readers need to take the Unix mode from the attributes. The
// archive has no comment, so its end record is its last 22 bytes.
void set_version_made_by(std::string& archive) {
  if (archive.size() < 22) return;
  auto* bytes = reinterpret_cast<unsigned char*>(archive.data());
  const unsigned char* end = bytes + archive.size() - 22;
  if (le32(end) != 0x06054b50) return;
  uint32_t size = le32(end + 12);
  uint32_t offset = le32(end + 16);
  if (offset == 0xFFFFFFFFu || uint64_t(offset) + size > archive.size()) return;
  for (size_t at = offset; at + 46 <= uint64_t(offset) + size;) {
    if (le32(bytes + at) != 0x02014b50) return;
    bytes[at + 4] = uint8_t(kMadeByUnixZip20 & 0xFF);
    bytes[at + 5] = uint8_t(kMadeByUnixZip20 >> 8);
    at += 46 + le16(bytes + at + 28) + le16(bytes + at + 30) + le16(bytes + at + 32);
  }
}

// An archive written into memory: libzip builds it in `source`, kept alive after zip_close.
struct MemoryArchive {
  zip_source_t* source = nullptr;
  zip_t* archive = nullptr;
  ~MemoryArchive() {
    if (archive) zip_discard(archive);
    if (source) zip_source_free(source);
  }
};

// Finishes the archive and answers its bytes; "" in `failure` or the writer's error text.
std::string finish(MemoryArchive& memory, std::string& failure) {
  if (zip_close(memory.archive) != 0) {
    failure = zip_archive_error_text(memory.archive);
    return {};
  }
  memory.archive = nullptr;
  std::string bytes;
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_source_stat(memory.source, &info) != 0 || zip_source_open(memory.source) != 0) {
    failure = zip_error_strerror(zip_source_error(memory.source));
    return {};
  }
  bytes.resize(size_t(info.size));
  zip_int64_t read = bytes.empty() ? 0 : zip_source_read(memory.source, bytes.data(), bytes.size());
  zip_source_close(memory.source);
  if (read < 0 || uint64_t(read) != bytes.size()) {
    failure = zip_error_strerror(zip_source_error(memory.source));
    return {};
  }
  set_version_made_by(bytes);
  return bytes;
}

// Adds one entry whose data libzip owns; answers "" or the failure's text.
std::string add_entry(zip_t* archive, const std::string& name, const std::string& bytes) {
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

// Writes what the archive holds so far and answers `failure`; when even that cannot be written,
// the archive is dropped with a line on the error output.
Outcome stop_with(MemoryArchive& memory, const std::string& dst, const std::string& failure) {
  std::string closing;
  std::string bytes = finish(memory, closing);
  if (!closing.empty()) {
    std::fprintf(stderr, "ZipWriter drop failed: %s\n", closing.c_str());
  } else {
    files::write_all(dst, bytes);
  }
  return Outcome::failure(failure);
}

}  // namespace

Outcome zip_files(const std::vector<ZipEntry>& sources, const std::string& dst) {
  if (contains_nul(dst)) return nul_in_path();
  // Created (or emptied) first, so that a folder that is missing or not writable is reported as
  // the system's error before anything is packed.
  if (files::Status failed = files::write_all(dst, "")) return Outcome::failure(failed->text());

  MemoryArchive memory;
  zip_error_t error;
  zip_error_init(&error);
  memory.source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory.source) memory.archive = zip_open_from_source(memory.source, ZIP_TRUNCATE, &error);
  if (!memory.archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Outcome::failure(text);
  }
  zip_source_keep(memory.source);  // the archive's bytes are read from it after zip_close
  zip_error_fini(&error);

  std::set<std::string> names;
  for (const ZipEntry& entry : sources) {
    if (contains_nul(entry.src)) return stop_with(memory, dst, nul_in_path().error);
    files::Result<std::string> bytes = files::read_whole(entry.src);
    if (!bytes.ok()) return stop_with(memory, dst, bytes.error.text());
    if (!names.insert(entry.name).second) {
      return stop_with(memory, dst, "invalid Zip archive: Duplicate filename");
    }
    if (bytes.value->size() > kLargestEntry) {
      return stop_with(memory, dst, "Large file option has not been set");
    }
    std::string failure = add_entry(memory.archive, entry.name, *bytes.value);
    if (!failure.empty()) return stop_with(memory, dst, failure);
  }
  std::string failure;
  std::string bytes = finish(memory, failure);
  if (!failure.empty()) return Outcome::failure(failure);
  if (files::Status failed = files::write_all(dst, bytes)) return Outcome::failure(failed->text());
  return Outcome::success();
}

}  // namespace kir::commands
