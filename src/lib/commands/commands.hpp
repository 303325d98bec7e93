// The named commands, one plain function each.
#pragma once

#include <string>
#include <vector>

#include "core/grants.hpp"
#include "core/outcome.hpp"

namespace kir::commands {

Outcome file_exists(const std::string& path);
Outcome ensure_dir(const std::string& path);
Outcome copy_file(const std::string& src, const std::string& dst);
Outcome rename_file(const std::string& from, const std::string& to);
Outcome delete_file(const std::string& path);
// `binary` answers the bytes as they are, for the bulk path, instead of the list of numbers.
Outcome read_file_bytes(const std::string& path, bool binary = false);
Outcome write_file_text(const std::string& path, const std::string& content);
Outcome list_subdirs(const std::string& path);
// Opens a song for playing: {url, size}, its file:// address when the media element may read it
// where it lies (a regular file below a folder the user picked), else null. The answer names the
// file in Outcome::media_file, for the window to let its web view load it.
Outcome media_source(const std::string& path, const Grants& grants);
// The file:// address of an absolute path, every byte but the unreserved ones and the separators
// percent-encoded.
std::string file_url(const std::string& path);

// Readers of the user's own music; they never change a file.
Outcome scan_music_folder(const std::string& path);
// The folder scan with another tag reader program or time limit per song, for the tests.
struct TagReaderSettings;
Outcome scan_music_folder(const std::string& path, const TagReaderSettings& reader);
Outcome parse_itunes_library(const std::string& path);
Outcome parse_winamp_library(const std::string& ml_folder_path);
// One file to pack: the path whose bytes become the entry, and the entry's name in the archive.
struct ZipEntry {
  std::string src;
  std::string name;
};
Outcome zip_files(const std::vector<ZipEntry>& sources, const std::string& dst);
// Answers the names of the entries written, in the archive's order.
// Every file it writes must be granted.
Outcome unzip_file(const std::string& src, const std::string& dst_dir, const Grants& grants);

// The system's secret store (a Secret Service); each fails with "almacén de secretos no
// disponible: ..." when none can be reached.
Outcome secret_get(const std::string& key);
Outcome secret_set(const std::string& key, const std::string& value);
Outcome secret_delete(const std::string& key);

}  // namespace kir::commands
