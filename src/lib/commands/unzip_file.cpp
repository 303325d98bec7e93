// unzip_file: unpacks a ZIP archive into a folder. Names that would lead outside the folder are
// skipped without a message; every entry's data is checked against its CRC-32 while it is read.
// The archive is read and the files written through the file layer.
#include <zip.h>

#include <string>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "commands/zip_entry_name.hpp"
#include "core/files.hpp"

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
  const char* separator = files::separator();
  if (folder.empty() || folder.back() == '/' || folder.back() == separator[0]) return folder + name;
  return folder + separator + name;
}

std::string parent_folder(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads the entry's decompressed data to its end (where the CRC-32 is checked); answers "" or
// the reader's failure.
std::string read_entry(zip_file_t* entry, std::string& data) {
  char buffer[256 * 1024];
  for (;;) {
    zip_int64_t count = zip_fread(entry, buffer, sizeof buffer);
    if (count < 0) return zip_error_strerror(zip_file_get_error(entry));
    if (count == 0) return {};
    data.append(buffer, size_t(count));
  }
}

}  // namespace

Outcome unzip_file(const std::string& src, const std::string& dst_dir, const Grants& grants) {
  if (contains_nul(src) || contains_nul(dst_dir)) return nul_in_path();
  files::Result<std::string> archive_bytes = files::read_whole(src);
  if (!archive_bytes.ok()) return Outcome::failure(archive_bytes.error.text());

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(archive_bytes.value->data(), archive_bytes.value->size(), 0, &error);
  zip_t* opened =
      source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!opened) {
    std::string text = "invalid Zip archive: " + std::string(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (source) zip_source_free(source);
    return Outcome::failure(text);
  }
  zip_error_fini(&error);
  ArchiveCloser closer{opened};  // frees the source with the archive

  if (files::Status failed = files::create_folders(dst_dir))
    return Outcome::failure(failed->text());

  ordered_json written = ordered_json::array();
  zip_int64_t count = zip_get_num_entries(opened, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = zip_uint64_t(i);
    EntryCloser entry{zip_fopen_index(opened, index, 0)};
    if (!entry.file) return Outcome::failure(zip_archive_error_text(opened));
    // Names are UTF-8 when the entry says so, else code page 437 (answered as UTF-8 text). A
    // name is a C string here: one holding a NUL is seen up to it, and checked as such.
    const char* raw = zip_get_name(opened, index, ZIP_FL_ENC_STRICT);
    if (!raw) return Outcome::failure(zip_archive_error_text(opened));
    std::string name = raw;
    if (is_folder_entry_name(name) || is_unsafe_entry_name(name)) continue;

    std::string target = joined(dst_dir, name);
    if (auto refused = grants.check(target, Change::write)) return Outcome::failure(*refused);
    std::string parent = parent_folder(target);
    if (!parent.empty()) {
      if (files::Status failed = files::create_folders(parent))
        return Outcome::failure(failed->text());
    }
    std::string data;
    std::string failure = read_entry(entry.file, data);
    if (!failure.empty()) return Outcome::failure(failure);
    if (files::Status failed = files::write_all(target, data))
      return Outcome::failure(failed->text());
    written.push_back(name);
  }
  return Outcome::success(std::move(written));
}

}  // namespace kir::commands
