// The host's side of the tag reader for one folder scan: starts the reader's process at the
// first song and hands it the songs a few ahead, so that it goes from one to the next without
// waiting for the host. A song on which the reader dies, overruns its time or answers nonsense
// is answered as one the reader could not answer for (the scan lists it with the fallbacks and
// says so), the log says which and why, and the songs after it go to a fresh reader. A reader
// that cannot start at all is the scan's failure, never the songs'.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "commands/audio_reading.hpp"
#include "core/files.hpp"
#include "core/tag_reader_process.hpp"

namespace kir::commands {

// A song's tags take TagLib a millisecond or so of work: a reader that has worked this long on
// one song is stuck in its parser. Only the reader's own processor time counts, not its waits for
// the file's bytes (a drive spinning up, a synced folder fetching the file).
inline constexpr std::chrono::milliseconds kTimePerSong{5000};
// However slow the storage, a song whose bytes have not come in this time is left unread (it is
// listed as one the reader could not answer for, and a rescan keeps what it stored).
inline constexpr std::chrono::milliseconds kWaitPerSong{60000};
// How long a reader that was just started has to say that it is one.
inline constexpr std::chrono::milliseconds kTimeToStart{10000};
// After this many songs in a row on which the reader ran out of time, the rest of the scan is
// answered as songs it could not answer for, without waiting on each.
inline constexpr int kTimeoutsInARow = 3;

// The start of the scan's error when no reader could be started.
inline constexpr const char* kReaderCannotStart = "No se pudo iniciar el lector de etiquetas";

struct TagReaderSettings {
  std::string program;  // the reader to start; empty: tag_reader::program_path()
  std::chrono::milliseconds per_song = kTimePerSong;       // the reader's own work on one song
  std::chrono::milliseconds wait_per_song = kWaitPerSong;  // the whole wait for one song
};

class SongTagReader {
 public:
  // How many songs the reader is handed ahead of the one the scan waits for.
  static constexpr size_t kAhead = 8;

  explicit SongTagReader(TagReaderSettings settings);
  ~SongTagReader();
  SongTagReader(const SongTagReader&) = delete;
  SongTagReader& operator=(const SongTagReader&) = delete;

  // Queues the song open in `file` (found at `path`, for the log); it stays open until its
  // reading is taken.
  void add(std::unique_ptr<const files::ReadOnlyFile> file, std::string path, AudioFormat format);
  // The reading of the song queued first, waited for if need be, and that song off the queue.
  AudioReading take();
  size_t queued() const { return songs_.size(); }
  // The error text when the first reader of this scan could not be started (the program is
  // missing, cannot be run, or is not our reader); none once one has started.
  const std::optional<std::string>& cannot_start() const { return cannot_start_; }

 private:
  struct Song {
    std::unique_ptr<const files::ReadOnlyFile> file;
    std::string path;
    AudioFormat format;
    bool sent = false;                    // handed to the running reader
    std::optional<AudioReading> reading;  // known without the reader
  };
  // Hands the reader the queued songs it does not have yet, up to kAhead at a time.
  void hand_over();
  // Starts a reader and waits for its greeting; false (and the reason in `why`) when none could
  // be started.
  bool start(std::string& why);
  // Waits for the reader's answer to the song it reads first.
  tag_reader::Exchange wait_for_answer(std::string& answer);
  // Ends the reader after a failure on `path` and logs what happened; the songs it still had go
  // to the next reader.
  void give_up(const std::string& path, const std::string& what);
  // When the reader's own work on this song began, for the time bound.
  void restart_clock();

  TagReaderSettings settings_;
  std::deque<Song> songs_;
  size_t in_reader_ = 0;  // how many of songs_ the running reader has
  // Since when the reader may have been reading the first song: when it was handed over to an
  // idle reader, or when the song before it was answered; and the reader's work time then.
  std::chrono::steady_clock::time_point first_since_;
  std::optional<std::chrono::nanoseconds> work_since_;
  std::unique_ptr<tag_reader::Process> process_;
  bool started_ = false;    // a reader of this scan has started
  bool no_reader_ = false;  // no reader for the rest of the scan
  int timeouts_in_a_row_ = 0;
  std::optional<std::string> cannot_start_;
};

}  // namespace kir::commands
