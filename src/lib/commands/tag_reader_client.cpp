#include "commands/tag_reader_client.hpp"

#include <iostream>

#include "commands/music_text.hpp"
#include "commands/tag_reader_wire.hpp"
#include "core/system_error.hpp"
#include "core/tag_reader_process.hpp"

namespace kir::commands {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLogTag = "[scan_music_folder] ";

}  // namespace

SongTagReader::SongTagReader(TagReaderSettings settings) : settings_(std::move(settings)) {
  if (settings_.program.empty()) settings_.program = tag_reader::program_path();
}

SongTagReader::~SongTagReader() = default;

void SongTagReader::add(std::unique_ptr<const files::ReadOnlyFile> file, std::string path,
                        AudioFormat format) {
  Song song{std::move(file), std::move(path), format, false, std::nullopt};
  if (song.file == nullptr || song.file->error()) song.reading = AudioReading{};
  songs_.push_back(std::move(song));
  hand_over();
}

void SongTagReader::hand_over() {
  for (Song& song : songs_) {
    if (in_reader_ >= kAhead) return;
    if (song.sent || song.reading) continue;
    if (cannot_start_) {
      song.reading = AudioReading{};
      continue;
    }
    if (!process_) {
      process_ = std::make_unique<tag_reader::Process>(settings_.program);
      if (const int code = process_->error()) {
        process_.reset();
        cannot_start_ = true;
        song.reading = AudioReading{};
        std::cerr << kLogTag << "no se pudo iniciar el lector de etiquetas "
                  << valid_utf8(settings_.program) << ": " << system_error_text(code)
                  << "; los archivos se listan sin etiquetas" << std::endl;
        continue;
      }
    }
    if (in_reader_ == 0) first_since_ = Clock::now();
    // A request that cannot be sent is counted as sent all the same: its answer never comes, and
    // the wait for it ends the reader as for a song it is stuck in.
    process_->send(song.file->native_handle(), encode_request({song.format, song.file->size()}));
    song.sent = true;
    ++in_reader_;
  }
}

AudioReading SongTagReader::take() {
  hand_over();
  if (songs_.empty()) return AudioReading{};
  Song song = std::move(songs_.front());
  songs_.pop_front();
  if (song.reading) return *song.reading;
  --in_reader_;
  std::string answer;
  const tag_reader::Exchange exchange =
      process_->receive(first_since_ + settings_.per_song, kMaxTagAnswer, answer);
  first_since_ = Clock::now();  // the reader goes on with the next song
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
      give_up(song.path, "dio una respuesta no válida");
      break;
    case tag_reader::Exchange::too_large:
      give_up(song.path, "dio una respuesta demasiado grande");
      break;
    case tag_reader::Exchange::timed_out:
      give_up(song.path, "no respondió en " + std::to_string(settings_.per_song.count()) + " ms");
      break;
    case tag_reader::Exchange::ended: {
      const std::string how = process_->end();
      give_up(song.path, how.empty() ? "terminó" : "terminó con " + how);
      break;
    }
  }
  return AudioReading{};
}

void SongTagReader::give_up(const std::string& path, const std::string& what) {
  process_.reset();  // ends the reader; the next song starts another
  in_reader_ = 0;
  for (Song& song : songs_) song.sent = false;
  std::cerr << kLogTag << "el lector de etiquetas " << what << " al leer " << valid_utf8(path)
            << "; el archivo se lista sin etiquetas" << std::endl;
}

}  // namespace kir::commands
