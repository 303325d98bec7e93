#include "commands/tag_reader_client.hpp"

#include <iostream>

#include "commands/music_text.hpp"
#include "commands/tag_reader_wire.hpp"
#include "core/system_error.hpp"
#include "core/tag_reader_process.hpp"

namespace kir::commands {

namespace {

constexpr const char* kLogTag = "[scan_music_folder] ";

}  // namespace

SongTagReader::SongTagReader(TagReaderSettings settings) : settings_(std::move(settings)) {
  if (settings_.program.empty()) settings_.program = tag_reader::program_path();
}

SongTagReader::~SongTagReader() = default;

AudioReading SongTagReader::read(const files::ReadOnlyFile& file, const std::string& path,
                                 AudioFormat format) {
  if (file.error() || cannot_start_) return AudioReading{};
  if (!process_) {
    process_ = std::make_unique<tag_reader::Process>(settings_.program);
    if (const int code = process_->error()) {
      process_.reset();
      cannot_start_ = true;
      std::cerr << kLogTag << "no se pudo iniciar el lector de etiquetas "
                << valid_utf8(settings_.program) << ": " << system_error_text(code)
                << "; los archivos se listan sin etiquetas" << std::endl;
      return AudioReading{};
    }
  }
  std::string answer;
  const tag_reader::Exchange exchange =
      process_->exchange(file.native_handle(), encode_request({format, file.size()}),
                         settings_.per_song, kMaxTagAnswer, answer);
  switch (exchange) {
    case tag_reader::Exchange::answered:
      if (std::optional<AudioReading> reading = decode_reading(answer)) {
        // The texts reach the answer as JSON: whatever the reader sent must be UTF-8.
        if (reading->tag) {
          AudioTag& tag = *reading->tag;
          for (std::string* text :
               {&tag.title, &tag.artist, &tag.album, &tag.year, &tag.genre, &tag.comment}) {
            *text = valid_utf8(*text);
          }
        }
        return *std::move(reading);
      }
      give_up(path, "dio una respuesta no válida");
      break;
    case tag_reader::Exchange::too_large:
      give_up(path, "dio una respuesta demasiado grande");
      break;
    case tag_reader::Exchange::timed_out:
      give_up(path, "no respondió en " + std::to_string(settings_.per_song.count()) + " ms");
      break;
    case tag_reader::Exchange::ended: {
      const std::string how = process_->end();
      give_up(path, how.empty() ? "terminó" : "terminó con " + how);
      break;
    }
  }
  return AudioReading{};
}

void SongTagReader::give_up(const std::string& path, const std::string& what) {
  process_.reset();  // ends the reader; the next song starts another
  std::cerr << kLogTag << "el lector de etiquetas " << what << " al leer " << valid_utf8(path)
            << "; el archivo se lista sin etiquetas" << std::endl;
}

}  // namespace kir::commands
