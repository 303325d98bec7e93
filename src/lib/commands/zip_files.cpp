// zip_files: packs files into a new ZIP archive. Every entry is written alike, whatever the
// source file's own properties: Deflate at level 6, the time 1980-01-01 00:00, a Unix regular
// file with mode 0644, no comments, names stored exactly as given. The sources are streamed from
// their files while the archive is written, so memory stays small whatever their size. A name
// that cannot be stored as given (a NUL, more than 65,535 bytes) stops the command with an error
// naming it, and so does an archive that would hold more than unzip_file unpacks
// (commands/zip_limits.hpp): every archive this command writes, unzip_file can unpack.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "commands/zip_limits.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTimeMidnight = 0x0000;
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;
// The longest name an entry can have: its length is a 16-bit field of both headers.
constexpr size_t kLongestName = 0xFFFF;
// How much of a name too long to store its refusal shows.
constexpr size_t kShownNameBytes = 80;
constexpr uint16_t kMadeByUnixZip20 = (3 << 8) | 20;
// An archive without entries: its end record alone.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

// The writer records its own ZIP version as "version made by"; every entry states ZIP 2.0 on a
// Unix host instead, which is what readers need to take the Unix mode from the attributes. The
// archive has no comment, so its end record is its last 22 bytes; only the central directory is
// read and written back.
void set_version_made_by(const std::string& path) {
  FileCloser closer{std::fopen(path.c_str(), "r+b")};
  std::FILE* file = closer.file;
  if (!file || std::fseek(file, -22, SEEK_END) != 0) return;
  unsigned char end[22];
  if (std::fread(end, 1, sizeof end, file) != sizeof end || le32(end) != 0x06054b50) return;
  uint32_t size = le32(end + 12);
  uint32_t offset = le32(end + 16);
  if (offset == 0xFFFFFFFFu || size == 0) return;
  std::vector<unsigned char> directory(size);
  if (std::fseek(file, long(offset), SEEK_SET) != 0 ||
      std::fread(directory.data(), 1, size, file) != size) {
    return;
  }
  for (size_t at = 0; at + 46 <= directory.size();) {
    if (le32(&directory[at]) != 0x02014b50) return;
    directory[at + 4] = uint8_t(kMadeByUnixZip20 & 0xFF);
    directory[at + 5] = uint8_t(kMadeByUnixZip20 >> 8);
    at += 46 + le16(&directory[at + 28]) + le16(&directory[at + 30]) + le16(&directory[at + 32]);
  }
  if (std::fseek(file, long(offset), SEEK_SET) == 0) {
    std::fwrite(directory.data(), 1, size, file);
  }
}

// Adds one entry read from the file `src` when the archive is written; answers "" or the
// failure's text.
std::string add_entry(zip_t* archive, const std::string& name, const std::string& src) {
  zip_source_t* source = zip_source_file(archive, src.c_str(), 0, -1);
  if (!source) return zip_failure_text(zip_get_error(archive));
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return zip_failure_text(zip_get_error(archive));
  }
  auto at = zip_uint64_t(index);
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive, at, kDosTimeMidnight, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
    std::string text = zip_failure_text(zip_get_error(archive));
    zip_delete(archive, at);
    return text;
  }
  return {};
}

// Writes the archive with the entries added so far; answers "" or the writer's failure, after
// which the archive is discarded.
std::string close_archive(zip_t*& archive, const std::string& dst, bool empty) {
  if (empty) {
    // The writer leaves no file for an archive without entries: the end record is written here.
    zip_discard(archive);
    archive = nullptr;
    if (files::Status failed = files::write_all(dst, std::string_view(kEmptyArchive, 22))) {
      return failed->text();
    }
    return {};
  }
  if (zip_close(archive) != 0) {
    std::string text = zip_failure_text(zip_get_error(archive));
    zip_discard(archive);
    archive = nullptr;
    return text;
  }
  archive = nullptr;
  set_version_made_by(dst);
  return {};
}

// Closes the archive holding the entries completed before `failure` and answers `failure`; when
// even that cannot be written, a line goes to the error output.
Outcome stop_with(zip_t*& archive, const std::string& dst, bool empty, const std::string& failure) {
  std::string closing = close_archive(archive, dst, empty);
  if (!closing.empty()) std::fprintf(stderr, "ZipWriter drop failed: %s\n", closing.c_str());
  return Outcome::failure(failure);
}

// The refusal of a name holding a NUL, naming it with each NUL shown as "\0".
std::string nul_in_entry_name(const std::string& name) {
  std::string shown;
  for (char c : name) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown.push_back(c);
    }
  }
  return "invalid Zip archive: el nombre de entrada \"" + shown +
         "\" contiene un carácter nulo y no se puede guardar tal cual";
}

// The first bytes of a name too long to show whole, cut where a character begins, and "…".
std::string shortened_name(const std::string& name) {
  if (name.size() <= kShownNameBytes) return name;
  size_t end = kShownNameBytes;
  while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end) + "…";
}

// The refusal of a name longer than ZIP stores: it would be cut (to its length modulo 65,536).
std::string name_too_long(const std::string& name) {
  return "invalid Zip archive: el nombre de entrada \"" + shortened_name(name) + "\" tiene " +
         std::to_string(name.size()) + " bytes, más de los " + std::to_string(kLongestName) +
         " que ZIP guarda, y no se puede guardar tal cual";
}

std::string contents_too_large(const std::string& name) {
  return "unsupported Zip archive: con la entrada \"" + shortened_name(name) +
         "\" el archivo pasaría de " + std::to_string(kLargestZipContents) + " bytes (" +
         kLargestZipContentsText + ") sin comprimir, más de lo que unzip_file descomprime";
}

// The first source that would take the sources that exist past kLargestZipContents in all, told
// before anything is packed (packing the ones before it would take minutes for nothing).
const ZipEntry* past_the_contents_limit(const std::vector<ZipEntry>& sources) {
  uint64_t total = 0;
  for (const ZipEntry& entry : sources) {
    if (contains_nul(entry.src)) continue;
    auto info = files::stat(entry.src);
    if (!info.ok() || !info.value->is_file) continue;
    if (info.value->size > kLargestZipContents - total) return &entry;
    total += info.value->size;
  }
  return nullptr;
}

}  // namespace

Outcome zip_files(const std::vector<ZipEntry>& sources, const std::string& dst) {
  if (contains_nul(dst)) return nul_in_path();
  // Created (or emptied) first, so that a folder that is missing or not writable is reported as
  // the system's error before anything is packed.
  if (files::Status failed = files::write_all(dst, "")) return Outcome::failure(failed->text());

  int code = 0;
  zip_t* archive = zip_open(dst.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_failure_text(&error);
    zip_error_fini(&error);
    return Outcome::failure(text);
  }

  if (const ZipEntry* first = past_the_contents_limit(sources)) {
    return stop_with(archive, dst, true, contents_too_large(first->name));
  }

  std::set<std::string> names;
  bool empty = true;
  uint64_t total = 0;
  for (const ZipEntry& entry : sources) {
    // A name holding a NUL cannot be stored as given (readers cut it or make the NUL a blank):
    // the command stops with the entries before it, as for any other name it cannot store.
    if (contains_nul(entry.name)) {
      return stop_with(archive, dst, empty, nul_in_entry_name(entry.name));
    }
    if (entry.name.size() > kLongestName) {
      return stop_with(archive, dst, empty, name_too_long(entry.name));
    }
    if (contains_nul(entry.src)) return stop_with(archive, dst, empty, nul_in_path().error);
    // Checked through the file layer before the writer opens it: a file that is missing, not a
    // regular file or a database held open is refused with its text.
    if (files::Status unreadable = files::check_readable_file(entry.src)) {
      return stop_with(archive, dst, empty, unreadable->text());
    }
    auto info = files::stat(entry.src);
    if (!info.ok()) return stop_with(archive, dst, empty, info.error.text());
    if (!names.insert(entry.name).second) {
      return stop_with(archive, dst, empty, "invalid Zip archive: Duplicate filename");
    }
    if (info.value->size > kLargestZipEntry) {
      return stop_with(archive, dst, empty, "Large file option has not been set");
    }
    // Told again here, for a source that grew since the sizes were first added up.
    if (info.value->size > kLargestZipContents - total) {
      return stop_with(archive, dst, empty, contents_too_large(entry.name));
    }
    total += info.value->size;
    std::string failure = add_entry(archive, entry.name, entry.src);
    if (!failure.empty()) return stop_with(archive, dst, empty, failure);
    empty = false;
  }
  std::string failure = close_archive(archive, dst, empty);
  if (!failure.empty()) return Outcome::failure(failure);
  return Outcome::success();
}

}  // namespace kir::commands
