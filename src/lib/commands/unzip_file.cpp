// unzip_file: unpacks a ZIP archive into a folder. Names that would lead outside the folder are
// skipped without a message; every entry's data is checked against its CRC-32 while it is read.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <string>

#include "commands/commands.hpp"
#include "commands/file_io.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "commands/zip_entry_name.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

struct ArchiveCloser {
  zip_t* archive;
  ~ArchiveCloser() {
    if (archive) zip_discard(archive);
  }
};

struct EntryCloser {
  zip_file_t* file;
  ~EntryCloser() {
    if (file) zip_fclose(file);
  }
};

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string parent_folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Copies the entry's data into the file `target`; answers "" or the failure's text. A file left
// half-written by a failure is removed.
std::string write_entry(zip_file_t* entry, const std::string& target) {
  UniqueFd out(open_file(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!out.valid()) return system_error_text(errno);
  std::string failure;
  char buffer[256 * 1024];
  for (;;) {
    zip_int64_t count = zip_fread(entry, buffer, sizeof buffer);
    if (count < 0) {
      failure = zip_error_strerror(zip_file_get_error(entry));
      break;
    }
    if (count == 0) break;
    if (int error = write_all(out.get(), buffer, size_t(count))) {
      failure = system_error_text(error);
      break;
    }
  }
  if (failure.empty()) {
    if (int error = out.close()) failure = system_error_text(error);
  }
  if (!failure.empty()) {
    out.close();
    ::unlink(target.c_str());
  }
  return failure;
}

}  // namespace

Outcome unzip_file(const std::string& src, const std::string& dst_dir) {
  if (contains_nul(src) || contains_nul(dst_dir)) return nul_in_path();
  {
    UniqueFd probe(open_file(src.c_str(), O_RDONLY));
    if (!probe.valid()) return Outcome::failure(system_error_text(errno));
  }
  int code = 0;
  zip_t* opened = zip_open(src.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!opened) return Outcome::failure("invalid Zip archive: " + zip_error_text(code));
  ArchiveCloser closer{opened};

  Outcome made = ensure_dir(dst_dir);
  if (!made.ok) return made;

  ordered_json written = ordered_json::array();
  zip_int64_t count = zip_get_num_entries(opened, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = zip_uint64_t(i);
    EntryCloser entry{zip_fopen_index(opened, index, 0)};
    if (!entry.file) return Outcome::failure(zip_archive_error_text(opened));
    // Names are UTF-8 when the entry says so, else code page 437 (read here as UTF-8 text).
    const char* raw = zip_get_name(opened, index, ZIP_FL_ENC_STRICT);
    if (!raw) return Outcome::failure(zip_archive_error_text(opened));
    // A name is a C string here: one holding a NUL is seen up to it, and checked as such.
    std::string name = raw;
    if (is_folder_entry_name(name) || is_unsafe_entry_name(name)) continue;

    std::string target = joined(dst_dir, name);
    std::string parent = parent_folder(target);
    if (!parent.empty()) {
      Outcome folders = ensure_dir(parent);
      if (!folders.ok) return folders;
    }
    std::string failure = write_entry(entry.file, target);
    if (!failure.empty()) return Outcome::failure(failure);
    written.push_back(name);
  }
  return Outcome::success(std::move(written));
}

}  // namespace kir::commands
