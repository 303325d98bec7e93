// unzip_file: unpacks a ZIP archive into a folder. Names that would lead outside the folder, or
// that hold a NUL, are skipped without a message; every entry's data is checked against its
// CRC-32 while it is read. The archive is read where it lies and each entry streamed into its
// file in blocks, so memory stays small whatever the sizes; an entry never yields more than its
// header declares. Refused before anything is written: an archive whose directory our own reading
// and the archive reader's see differently (so that the names checked are the names written), an
// entry that cannot be opened, an entry that declares more than its compressed data can yield,
// contents of more than kLargestZipContents in all (what zip_files packs at most), and contents
// that do not fit on the target's disk. No limit on how well an entry compresses: a database of
// zeroed free pages packs a thousand times smaller, and every archive zip_files writes unpacks.
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/zip_archive.hpp"
#include "commands/zip_directory.hpp"
#include "commands/zip_entry_name.hpp"
#include "commands/zip_limits.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr size_t kBlock = 256 * 1024;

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

// An entry to write: its index, its name, the size its header declares and where our reading of
// the directory puts its local header.
struct Planned {
  zip_uint64_t index;
  std::string name;
  uint64_t size;
  uint64_t header_at;
};

// Where a local header keeps the lengths of its name and extra field.
constexpr uint64_t kLengthsInHeader = 26;

// The refusal of an archive that our reading of the directory and the reader's see differently.
Outcome two_readings(const std::string& what) {
  return Outcome::failure("invalid Zip archive: el directorio central se lee de dos maneras (" +
                          what + "); no se descomprime nada del archivo");
}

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

  ReadArchive reader(src);
  if (std::string failed = reader.open(); !failed.empty()) return Outcome::failure(failed);
  zip_t* opened = reader.archive();

  // Our own reading of the directory, which alone sees a NUL in a name, must be the reader's:
  // the same entries, names, sizes and places.
  auto read = read_central_directory(src);
  if (auto* failed = std::get_if<std::string>(&read)) {
    return Outcome::failure("invalid Zip archive: el directorio central no se lee sin dudas: " +
                            *failed + "; no se descomprime nada del archivo");
  }
  const std::vector<StoredEntry>& stored = std::get<std::vector<StoredEntry>>(read);
  const zip_int64_t count = zip_get_num_entries(opened, 0);
  if (count < 0 || stored.size() != uint64_t(count)) {
    return two_readings(std::to_string(stored.size()) + " entradas en una y " +
                        std::to_string(count) + " en la otra");
  }

  // The entries to write, in directory order, with their declared sizes.
  std::vector<Planned> plan;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = zip_uint64_t(i);
    const StoredEntry& own = stored[index];
    // The reader shows a NUL in a name as a blank ("a\0b.txt" as "a b.txt").
    std::string blanked = own.name;
    std::replace(blanked.begin(), blanked.end(), '\0', ' ');
    const char* raw = zip_get_name(opened, index, ZIP_FL_ENC_RAW);
    if (!raw) return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    if (blanked != raw) return two_readings("el nombre de la entrada " + std::to_string(i));
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(opened, index, 0, &info) != 0) {
      return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    }
    const uint64_t size = (info.valid & ZIP_STAT_SIZE) ? info.size : ~uint64_t(0);
    const uint64_t packed = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : ~uint64_t(0);
    const uint64_t crc = (info.valid & ZIP_STAT_CRC) ? info.crc : ~uint64_t(0);
    if (size != own.size || packed != own.packed || crc != own.crc) {
      return two_readings("los tamaños de la entrada " + std::to_string(i));
    }

    if (contains_nul(own.name)) continue;
    // Names are UTF-8 when the entry says so, else code page 437 (answered as UTF-8 text).
    const char* decoded = zip_get_name(opened, index, ZIP_FL_ENC_STRICT);
    if (!decoded) return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    std::string name = decoded;
    if (is_folder_entry_name(name) || is_unsafe_entry_name(name)) continue;
    const int32_t method = (info.valid & ZIP_STAT_COMP_METHOD) ? info.comp_method : ZIP_CM_STORE;
    // Stored and Deflate are the methods the program's archives use; others are not read.
    if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE) {
      return Outcome::failure("unsupported Zip archive: " + zip_error_text(ZIP_ER_COMPNOTSUPP));
    }
    // More than its data can yield: packed < size / growth, without an overflow whatever the
    // header says.
    const uint64_t growth = method == ZIP_CM_DEFLATE ? kLargestDeflateGrowth : 1;
    if (size > 0 && packed <= (size - 1) / growth) {
      return Outcome::failure("invalid Zip archive: la entrada " + name + " declara " +
                              std::to_string(size) + " bytes descomprimidos a partir de " +
                              std::to_string(packed) +
                              " comprimidos, más de lo que esos datos pueden dar; no se "
                              "descomprime nada del archivo");
    }
    if (size > kLargestZipContents - total) {
      return Outcome::failure("unsupported Zip archive: el archivo declara más de " +
                              std::to_string(kLargestZipContents) + " bytes (" +
                              kLargestZipContentsText +
                              ") descomprimidos en sus entradas; no se descomprime nada del "
                              "archivo");
    }
    plan.push_back(Planned{index, std::move(name), size, own.header_at});
    total += size;
  }

  // Before anything is written: every entry opens, and the reader reads its local header where
  // our directory puts it (its first read is the header itself, or the two lengths at its byte
  // 26). An entry that cannot be opened (encrypted, damaged) stops the command here.
  for (const Planned& planned : plan) {
    reader.watch();
    EntryCloser entry{zip_fopen_index(opened, planned.index, 0)};
    if (!entry.file) {
      reader.first_read();
      return Outcome::failure(zip_failure_text(zip_get_error(opened)));
    }
    char first;
    if (zip_fread(entry.file, &first, planned.size > 0 ? 1 : 0) < 0) {
      reader.first_read();
      return Outcome::failure(zip_error_strerror(zip_file_get_error(entry.file)));
    }
    const std::optional<uint64_t> at = reader.first_read();
    if (!at || (*at != planned.header_at && *at != planned.header_at + kLengthsInHeader)) {
      return two_readings("el lugar de la entrada " + std::to_string(planned.index));
    }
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
