// unzip_file: unpacks a ZIP archive into a folder. Names that would lead outside the folder, or
// that hold a NUL, are skipped without a message; every entry's data is checked against its
// CRC-32 while it is read. The archive is read where it lies and each entry streamed into its
// file in blocks, so memory stays small whatever the sizes; an entry never yields more than its
// header declares. Refused before anything is written: an archive whose declared contents pass
// kLargestContents in all, or hold an entry above kSmallEntry that would grow more than
// kLargestRatio times its compressed size (both far beyond any backup the program makes), and
// one whose contents do not fit on the target's disk.
#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "commands/zip_entry_name.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr uint64_t kLargestContents = uint64_t(4) << 30;
constexpr uint64_t kSmallEntry = uint64_t(1) << 20;
constexpr uint64_t kLargestRatio = 200;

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

// An entry to write: its index, its name and the size its header declares.
struct Planned {
  zip_uint64_t index;
  std::string name;
  uint64_t size;
  int32_t method;
};

// Streams the entry's decompressed data into `target` (created or replaced), block by block,
// never past the size its header declares. Answers "" or the failure's text: a read failure of
// the entry (damaged data, a checksum mismatch) as the reader words it, a size that differs from
// the declared one as an invalid archive, a write failure as the system's.
std::string write_entry(zip_file_t* entry, const Planned& planned, const std::string& target) {
  std::vector<char> buffer(kBlock);
  if (files::Status failed = files::write_all(target, {})) return failed->text();
  files::WriteOptions append;
  append.append = true;
  uint64_t written = 0;
  for (;;) {
    // One byte more than is left tells an entry that yields more than it declares.
    uint64_t left = planned.size - written;
    size_t ask = size_t(std::min<uint64_t>(kBlock, left + 1));
    zip_int64_t count = zip_fread(entry, buffer.data(), ask);
    if (count < 0) return zip_error_strerror(zip_file_get_error(entry));
    if (count == 0) break;
    if (uint64_t(count) > left) {
      return "invalid Zip archive: la entrada " + planned.name +
             " contiene más datos que los declarados (" + std::to_string(planned.size) + " bytes)";
    }
    if (files::Status failed =
            files::write_all(target, std::string_view(buffer.data(), size_t(count)), append)) {
      return failed->text();
    }
    written += uint64_t(count);
  }
  if (written != planned.size) {
    return "invalid Zip archive: la entrada " + planned.name + " contiene menos datos que los " +
           "declarados (" + std::to_string(planned.size) + " bytes)";
  }
  return {};
}

}  // namespace

Outcome unzip_file(const std::string& src, const std::string& dst_dir, const Grants& grants) {
  if (contains_nul(src) || contains_nul(dst_dir)) return nul_in_path();
  // The system's own text for an archive that cannot be opened (or is not a regular file).
  if (files::Status unreadable = files::check_readable_file(src))
    return Outcome::failure(unreadable->text());

  int code = 0;
  zip_t* opened = zip_open(src.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!opened) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_failure_text(&error);
    zip_error_fini(&error);
    return Outcome::failure(text);
  }
  ArchiveCloser closer{opened};

  zip_int64_t count = zip_get_num_entries(opened, 0);
  // The names as stored, read from the central directory itself: the reader shows a NUL in a
  // name as a blank ("a\0b.txt" as "a b.txt"), which would pass every check of the name.
  const std::optional<std::vector<std::string>> stored = stored_entry_names(src);
  if (!stored || stored->size() != uint64_t(count)) {
    return Outcome::failure(
        "invalid Zip archive: los nombres de las entradas no se pudieron leer del directorio "
        "central");
  }

  // The entries to write, in directory order, with their declared sizes.
  std::vector<Planned> plan;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = zip_uint64_t(i);
    if (contains_nul((*stored)[index])) continue;
    // Names are UTF-8 when the entry says so, else code page 437 (answered as UTF-8 text).
    const char* raw = zip_get_name(opened, index, ZIP_FL_ENC_STRICT);
    if (!raw) return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    std::string name = raw;
    if (is_folder_entry_name(name) || is_unsafe_entry_name(name)) continue;
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(opened, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) {
      return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    }
    const uint64_t size = info.size;
    const uint64_t packed = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : size;
    // More than kLargestRatio times its compressed size: packed <= (size - 1) / ratio, without
    // an overflow whatever the header says.
    if (size > kSmallEntry && packed <= (size - 1) / kLargestRatio) {
      return Outcome::failure(
          "unsupported Zip archive: la entrada " + name + " declara " + std::to_string(size) +
          " bytes descomprimidos a partir de " + std::to_string(packed) + " comprimidos, más de " +
          std::to_string(kLargestRatio) + " veces su tamaño; no se descomprime nada del archivo");
    }
    if (size > kLargestContents - total) {
      return Outcome::failure(
          "unsupported Zip archive: el archivo declara más de " + std::to_string(kLargestContents) +
          " bytes (4 GiB) descomprimidos en sus entradas; no se descomprime nada del archivo");
    }
    plan.push_back(Planned{index, std::move(name), size,
                           (info.valid & ZIP_STAT_COMP_METHOD) ? info.comp_method : ZIP_CM_STORE});
    total += size;
  }

  if (files::Status failed = files::create_folders(dst_dir))
    return Outcome::failure(failed->text());
  auto free = files::free_space(dst_dir);
  if (free.ok() && total > *free.value) {
    return Outcome::failure("i/o error: el archivo declara " + std::to_string(total) +
                            " bytes descomprimidos y en el disco de destino quedan " +
                            std::to_string(*free.value) + " libres");
  }

  ordered_json written = ordered_json::array();
  for (const Planned& planned : plan) {
    // Stored and Deflate are the methods the program's archives use; others are not read.
    if (planned.method != ZIP_CM_STORE && planned.method != ZIP_CM_DEFLATE) {
      return Outcome::failure("unsupported Zip archive: " + zip_error_text(ZIP_ER_COMPNOTSUPP));
    }
    EntryCloser entry{zip_fopen_index(opened, planned.index, 0)};
    if (!entry.file) return Outcome::failure(zip_failure_text(zip_get_error(opened)));

    std::string target = joined(dst_dir, planned.name);
    if (auto refused = grants.check(target, Change::write)) return Outcome::failure(*refused);
    std::string parent = parent_folder(target);
    if (!parent.empty()) {
      if (files::Status failed = files::create_folders(parent))
        return Outcome::failure(failed->text());
    }
    std::string failure = write_entry(entry.file, planned, target);
    if (!failure.empty()) {
      // Data that failed its checks is not left behind looking like a whole file.
      (void)files::remove_file(target);
      return Outcome::failure(failure);
    }
    written.push_back(planned.name);
  }
  return Outcome::success(std::move(written));
}

}  // namespace kir::commands
