// The tag reader's process and the channel to it. TagLib parses songs from outside, and a song
// can crash it, overflow its stack or keep it busy for ever: it runs in a small program of our own
// (src/tagreader/), which a folder scan starts once and hands one open song at a time. Whatever a
// song does to that process costs that song only; the scan starts another and goes on.
//
// Each message is a 4-byte little-endian length and that many bytes. A request travels with the
// song's own open handle (the reader never opens a path), an answer alone. The system calls live
// in one file per platform: the host's side in platform/*/tag_reader_process.cpp, the reader's in
// platform/*/tag_reader_channel.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kir::tag_reader {

// The reader program's file name, found beside the executable that starts it.
#if defined(_WIN32)
inline constexpr const char* kProgramName = "kir-tag-reader.exe";
#else
inline constexpr const char* kProgramName = "kir-tag-reader";
#endif

// The address space the reader may take (on Windows, the memory of its job): far more than the
// tags of any real song need, far less than the machine has.
inline constexpr uint64_t kMemoryLimit = uint64_t(512) << 20;

// The reader program: beside the running executable (the build folder, where the program, the
// headless host and the tests sit), else in lib/kir-tavelin-desktop/ beside an installed bin/.
std::string program_path();

// How waiting for an answer ended. Anything but `answered` leaves the process unusable: the
// caller ends it.
enum class Exchange {
  answered,   // the whole answer arrived in time
  ended,      // the reader ended (crashed, was killed or closed the channel) before answering
  timed_out,  // no whole answer by the deadline
  too_large,  // the answer announced more than the caller accepts
};

// One running reader, with its channel. Never used from two threads at once.
class Process {
 public:
  // Starts `program` with the channel as its only descriptor (besides the error stream) and the
  // memory limit above; `error()` is then the system's error number of a failed start, or 0.
  explicit Process(const std::string& program);
  // Ends the reader if it still runs (it is killed: it holds nothing worth keeping) and reaps it.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int error() const;

  // The processor time the reader has used so far (its own work, not its waits for a file's
  // bytes); none when the system cannot tell.
  std::optional<std::chrono::nanoseconds> work_time() const;

  // Sends `request` with a copy of the open file `handle` (a descriptor here, a HANDLE on
  // Windows); false when it could not be sent. Requests may be sent ahead of their answers, a
  // few at a time: the reader answers them in order, and goes from one to the next without
  // waiting for the host.
  bool send(intptr_t handle, std::string_view request);
  // Waits until `deadline` for the next whole answer, of at most `max_answer` bytes.
  Exchange receive(std::chrono::steady_clock::time_point deadline, size_t max_answer,
                   std::string& answer);

  // Ends the reader now and says how it ended, for the log: "la señal 11", "el código 1".
  std::string end();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The reader's side of the channel (used by src/tagreader/ only).
namespace channel {

// Limits the reader's own process before it reads anything: the memory limit above (unless the
// address sanitizer, which maps terabytes of shadow memory, is built in), no core files of a
// crash, no error dialogs.
void limit_this_process();

struct Request {
  std::string bytes;
  intptr_t file = -1;  // the song's open handle, this process's own; close it with close_file
};

// The next request; none when the host closed the channel or sent something unreadable.
std::optional<Request> next();
// Sends one answer; false when the host is gone.
bool answer(std::string_view bytes);

// Reads up to `count` bytes at `offset` of a handed file: how many (0 at the end), or -1.
int64_t read_at(intptr_t file, uint64_t offset, char* data, size_t count);
void close_file(intptr_t file);

}  // namespace channel

}  // namespace kir::tag_reader
