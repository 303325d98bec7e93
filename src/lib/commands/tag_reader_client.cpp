#include "commands/tag_reader_client.hpp"

#include <algorithm>
#include <iostream>

#include "commands/music_text.hpp"
#include "commands/tag_reader_wire.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

using Clock = std::chrono::steady_clock;
using tag_reader::Exchange;

constexpr const char* kLogTag = "[scan_music_folder] ";

// How often a wait for an answer looks at the reader's work time.
constexpr std::chrono::milliseconds kLookEvery{100};

AudioReading unanswered() {
  AudioReading reading;
  reading.unanswered = true;
  return reading;
}

}  // namespace

SongTagReader::SongTagReader(TagReaderSettings settings) : settings_(std::move(settings)) {
  if (settings_.program.empty()) settings_.program = tag_reader::program_path();
}

SongTagReader::~SongTagReader() = default;

void SongTagReader::add(std::unique_ptr<const files::ReadOnlyFile> file, std::string path,
                        AudioFormat format) {
  Song song{std::move(file), std::move(path), format, false, std::nullopt};
  // A file that cannot be opened now (failing or unplugged storage, a lock) was not read: nothing
  // is known of its tags, so a rescan keeps what it stored of the song.
  if (song.file == nullptr || song.file->error()) song.reading = unanswered();
  songs_.push_back(std::move(song));
  hand_over();
}

bool SongTagReader::start(std::string& why) {
  process_ = std::make_unique<tag_reader::Process>(settings_.program);
  if (const int code = process_->error()) {
    why = system_error_text(code);
  } else {
    // A program that is not our reader (a wrong file in its place) never greets as one.
    std::string greeting;
    switch (process_->receive(Clock::now() + kTimeToStart, kReaderGreeting.size(), greeting)) {
      case Exchange::answered:
        if (greeting == kReaderGreeting) return true;
        why = "el programa no es el lector de etiquetas";
        break;
      case Exchange::too_large:
        why = "el programa no es el lector de etiquetas";
        break;
      case Exchange::timed_out:
        why = "no respondió al iniciar";
        break;
      case Exchange::ended: {
        const std::string how = process_->end();
        why = how.empty() ? "terminó al iniciar" : "terminó al iniciar con " + how;
        break;
      }
    }
  }
  process_.reset();
  return false;
}

void SongTagReader::hand_over() {
  for (Song& song : songs_) {
    if (in_reader_ >= kAhead) return;
    if (song.sent || song.reading) continue;
    if (no_reader_) {
      song.reading = unanswered();
      continue;
    }
    if (!process_) {
      std::string why;
      if (!start(why)) {
        no_reader_ = true;
        song.reading = unanswered();
        const std::string text =
            std::string(kReaderCannotStart) + " " + valid_utf8(settings_.program) + ": " + why;
        if (!started_) cannot_start_ = text;
        std::cerr << kLogTag << text << std::endl;
        continue;
      }
      started_ = true;
    }
    if (in_reader_ == 0) restart_clock();
    // A request that cannot be sent is counted as sent all the same: its answer never comes, and
    // the wait for it ends the reader as for a song it is stuck in.
    process_->send(song.file->native_handle(), encode_request({song.format, song.file->size()}));
    song.sent = true;
    ++in_reader_;
  }
}

void SongTagReader::restart_clock() {
  first_since_ = Clock::now();
  work_since_ = process_ ? process_->work_time() : std::nullopt;
}

Exchange SongTagReader::wait_for_answer(std::string& answer) {
  // The bound counts the reader's own work on the song; the wait for the song's bytes counts
  // only against the far longer whole wait.
  const Clock::time_point give_up_at = first_since_ + settings_.wait_per_song;
  for (;;) {
    const Clock::time_point now = Clock::now();
    const Exchange exchange =
        process_->receive(std::min(now + kLookEvery, give_up_at), kMaxTagAnswer, answer);
    if (exchange != Exchange::timed_out) return exchange;
    if (Clock::now() >= give_up_at) return exchange;
    const std::optional<std::chrono::nanoseconds> work = process_->work_time();
    const std::chrono::nanoseconds worked =
        work && work_since_ ? *work - *work_since_ : Clock::now() - first_since_;
    if (worked >= settings_.per_song) return exchange;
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
  const Clock::time_point since = first_since_;
  const Exchange exchange = wait_for_answer(answer);
  restart_clock();  // the reader goes on with the next song
  if (exchange != Exchange::timed_out) timeouts_in_a_row_ = 0;
  switch (exchange) {
    case Exchange::answered:
      if (std::optional<AudioReading> reading = decode_reading(answer)) {
        // The texts reach the answer as JSON: whatever the reader sent must be UTF-8.
        if (reading->tag) {
          AudioTag& tag = *reading->tag;
          for (std::string* text :
               {&tag.title, &tag.artist, &tag.album, &tag.year, &tag.genre, &tag.comment}) {
            *text = valid_utf8(*text);
          }
        }
        reading->unanswered = false;
        return *std::move(reading);
      }
      give_up(song.path, "dio una respuesta no válida");
      break;
    case Exchange::too_large:
      give_up(song.path, "dio una respuesta demasiado grande");
      break;
    case Exchange::timed_out: {
      const bool whole_wait = Clock::now() - since >= settings_.wait_per_song;
      const auto bound = whole_wait ? settings_.wait_per_song : settings_.per_song;
      give_up(song.path, "no respondió en " + std::to_string(bound.count()) + " ms");
      if (++timeouts_in_a_row_ >= kTimeoutsInARow) {
        no_reader_ = true;
        std::cerr << kLogTag << "el lector de etiquetas no respondió en " << kTimeoutsInARow
                  << " archivos seguidos; los demás se listan sin leer" << std::endl;
      }
      break;
    }
    case Exchange::ended: {
      const std::string how = process_->end();
      give_up(song.path, how.empty() ? "terminó" : "terminó con " + how);
      break;
    }
  }
  return unanswered();
}

void SongTagReader::give_up(const std::string& path, const std::string& what) {
  process_.reset();  // ends the reader; the next song starts another
  in_reader_ = 0;
  for (Song& song : songs_) song.sent = false;
  std::cerr << kLogTag << "el lector de etiquetas " << what << " al leer " << valid_utf8(path)
            << "; el archivo se lista sin leer" << std::endl;
}

}  // namespace kir::commands
