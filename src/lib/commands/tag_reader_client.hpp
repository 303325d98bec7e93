// The host's side of the tag reader for one folder scan: starts the reader's process at the
// first song and hands it the songs a few ahead, so that it goes from one to the next without
// waiting for the host. A song on which the reader dies, overruns its time or answers nonsense
// is read as unreadable (the scan lists it with the fallbacks), the log says which and why, and
// the songs after it go to a fresh reader.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "commands/audio_reading.hpp"
#include "core/files.hpp"

namespace kir::tag_reader {
class Process;
}

namespace kir::commands {

// A song's tags take TagLib a millisecond or so, a slow disk's first read some more: a reader
// that has not answered a song in this time is stuck in it.
inline constexpr std::chrono::milliseconds kTimePerSong{5000};

struct TagReaderSettings {
  std::string program;  // the reader to start; empty: tag_reader::program_path()
  std::chrono::milliseconds per_song = kTimePerSong;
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
  // Ends the reader after a failure on `path` and logs what happened; the songs it still had go
  // to the next reader.
  void give_up(const std::string& path, const std::string& what);

  TagReaderSettings settings_;
  std::deque<Song> songs_;
  size_t in_reader_ = 0;  // how many of songs_ the running reader has
  // Since when the reader may have been reading the first song: when it was handed over to an
  // idle reader, or when the song before it was answered.
  std::chrono::steady_clock::time_point first_since_;
  std::unique_ptr<tag_reader::Process> process_;
  bool cannot_start_ = false;  // a start failed: no reader for the rest of the scan
};

}  // namespace kir::commands
