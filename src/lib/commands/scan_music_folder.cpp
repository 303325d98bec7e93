#include <deque>
#include <iostream>
#include <memory>

#include "commands/audio_reading.hpp"
#include "commands/commands.hpp"
#include "commands/music_text.hpp"
#include "commands/path_text.hpp"
#include "commands/random_uuid.hpp"
#include "commands/subfolder_listing.hpp"
#include "commands/tag_reader_client.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

// Whether a listed entry is a regular file, links followed: the listing tells for most entries,
// the rest (links, and entries of file systems that do not say) are looked up.
bool is_regular_file(const files::FolderReader& folder, const ListingStep& step) {
  if (step.known_file) return true;
  if (step.known_folder) return false;
  return folder.is_file(step.name);
}

// The audio format named by the file name's extension: the text after its last ".", where a
// name whose only "." is its first character has none. Letter case does not matter.
std::optional<AudioFormat> format_of(std::string_view name, std::string_view& stem) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  stem = name.substr(0, dot);
  if (extension == "mp3") return AudioFormat::mp3;
  if (extension == "m4a") return AudioFormat::m4a;
  return std::nullopt;
}

// A song listed, waiting for its tags.
struct Listed {
  std::string path, stem;
  AudioFormat format;
};

ordered_json music_file_record(const Listed& song, const AudioReading& reading) {
  const std::string& path = song.path;
  const AudioFormat format = song.format;
  ordered_json nombre = song.stem, artista = nullptr;
  std::string info;
  if (reading.readable && reading.tag) {
    const AudioTag& tag = *reading.tag;
    if (!is_blank(tag.title)) nombre = tag.title;
    if (!is_blank(tag.artist)) artista = tag.artist;
    for (const std::string* line : {&tag.album, &tag.year, &tag.genre, &tag.comment}) {
      if (is_blank(*line)) continue;
      if (!info.empty()) info.push_back('\n');
      info += *line;
    }
  }
  const uint32_t seconds = reading.readable ? reading.seconds : 0;
  ordered_json record;
  record["nombre"] = std::move(nombre);
  record["artista"] = std::move(artista);
  record["duracion"] = duration_text(seconds);
  record["duracion_segundos"] = seconds;
  record["ruta_archivo"] = path;
  record["tipo"] = format == AudioFormat::mp3 ? "mp3" : "m4a";
  record["uuid"] = random_uuid();
  record["info_archivo"] = std::move(info);
  // The program's own reader could not answer for this file: the fallbacks above say nothing of
  // its tags, and a rescan keeps what it stored for it.
  record["sin_leer"] = reading.unanswered;
  return record;
}

}  // namespace

// Lists the MP3 and M4A files lying directly in the folder `path`, in the order the system lists
// them, with the title, artist, duration and further tag text of each.
Outcome scan_music_folder(const std::string& path) {
  return scan_music_folder(path, TagReaderSettings{});
}

// The tags are read by the tag reader's process, started at the first song and handed the songs
// a few ahead of the one whose record is written next. A reader that cannot be started fails the
// scan; a song the reader could not answer for is listed with the fallbacks and `sin_leer`.
Outcome scan_music_folder(const std::string& path, const TagReaderSettings& reader) {
  if (contains_nul(path)) return nul_in_path();
  if (!is_absolute_path(path)) return not_absolute(path);
  auto info = files::stat(path);
  if (!info.ok() || !info.value->is_directory) {
    return Outcome::failure("La carpeta no existe o no es accesible: " + path);
  }
  files::FolderReader folder(path);
  if (folder.error()) return Outcome::failure(folder.error()->text());

  ordered_json records = ordered_json::array();
  SongTagReader tags(reader);
  std::deque<Listed> waiting;  // the songs queued in `tags`, in the listing's order
  const auto write_first = [&] {
    records.push_back(music_file_record(waiting.front(), tags.take()));
    waiting.pop_front();
  };
  int failures_in_a_row = 0;
  for (;;) {
    ListingStep step = folder.next();
    if (step.kind == ListingStep::Kind::end) break;
    if (step.kind == ListingStep::Kind::failure) {
      // A failed read skips that entry; a listing that keeps failing ends with what it gave.
      if (++failures_in_a_row < kListingFailuresInARow) continue;
      break;
    }
    failures_in_a_row = 0;
    std::string_view name = step.name;
    std::string_view stem;
    std::optional<AudioFormat> format = format_of(name, stem);
    if (!format) continue;
    if (!is_regular_file(folder, step)) continue;
    const std::string file_path = join_path(path, name);
    // The answer is JSON text: a name that is not UTF-8 could only be written with replacement
    // characters, giving a path that names no file, so such a file could never be played. It is
    // left out, and the log says which.
    if (!is_valid_utf8(name)) {
      std::cerr << "[scan_music_folder] archivo omitido: su nombre no es UTF-8 válido: "
                << valid_utf8(file_path) << std::endl;
      continue;
    }
    // Opened once, for reading only. A file of /proc or /sys (a link may lead there) holds no
    // song and may never end: it is left out. Any other failure lists the file as unreadable.
    auto file = std::make_unique<const files::ReadOnlyFile>(file_path);
    if (file->error() && file->error()->code == files::kNotRegular) continue;
    waiting.push_back({file_path, std::string(stem), *format});
    tags.add(std::move(file), file_path, *format);
    // Without a reader no song could be read: that is the program's failure, not the songs'.
    if (tags.cannot_start()) return Outcome::failure(*tags.cannot_start());
    if (waiting.size() > SongTagReader::kAhead) write_first();
  }
  while (!waiting.empty()) write_first();
  return Outcome::success(std::move(records));
}

}  // namespace kir::commands
