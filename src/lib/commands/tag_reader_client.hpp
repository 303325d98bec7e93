// The host's side of the tag reader for one folder scan: starts the reader's process at the
// first song, hands it each song and reads its answer. A song on which the reader dies, overruns
// its time or answers nonsense is read as unreadable (the scan lists it with the fallbacks), the
// log says which and why, and the next song gets a fresh reader.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "commands/audio_reading.hpp"
#include "core/files.hpp"

namespace kir::tag_reader {
class Process;
}

namespace kir::commands {

// A song's tags take TagLib a millisecond or so, a slow disk's first read some more: a reader
// that has not answered in this time is stuck in the song.
inline constexpr std::chrono::milliseconds kTimePerSong{5000};

struct TagReaderSettings {
  std::string program;  // the reader to start; empty: tag_reader::program_path()
  std::chrono::milliseconds per_song = kTimePerSong;
};

class SongTagReader {
 public:
  explicit SongTagReader(TagReaderSettings settings);
  ~SongTagReader();
  SongTagReader(const SongTagReader&) = delete;
  SongTagReader& operator=(const SongTagReader&) = delete;

  // The reading of the song open in `file` (found at `path`, for the log).
  AudioReading read(const files::ReadOnlyFile& file, const std::string& path, AudioFormat format);

 private:
  // Ends the reader after a failure on `path` and logs what happened.
  void give_up(const std::string& path, const std::string& what);

  TagReaderSettings settings_;
  std::unique_ptr<tag_reader::Process> process_;
  bool cannot_start_ = false;  // a start failed: no reader for the rest of the scan
};

}  // namespace kir::commands
