// The tag reader: a small program of its own in which TagLib reads songs, so that a song that
// crashes it, overflows its stack or keeps it busy costs that song and never the host. The folder
// scan starts it (core/tag_reader_process.hpp) and hands it one open song after another; it
// answers each with the song's reading (commands/tag_reader_wire.hpp) and ends when the host
// closes the channel. It opens no file itself and writes nothing.
#include "commands/audio_tags.hpp"
#include "commands/tag_reader_wire.hpp"
#include "core/tag_reader_process.hpp"

namespace {

namespace channel = kir::tag_reader::channel;

// The song handed over with a request, read through its own handle.
class HandedSong final : public kir::commands::SongBytes {
 public:
  HandedSong(intptr_t file, uint64_t size) : file_(file), size_(size) {}
  ~HandedSong() override { channel::close_file(file_); }
  HandedSong(const HandedSong&) = delete;
  HandedSong& operator=(const HandedSong&) = delete;

  uint64_t size() const override { return size_; }
  int64_t read_at(uint64_t offset, char* data, size_t count) const override {
    return channel::read_at(file_, offset, data, count);
  }

 private:
  intptr_t file_;
  uint64_t size_;
};

}  // namespace

int main() {
  channel::limit_this_process();
  if (!channel::answer(kir::commands::kReaderGreeting)) return 0;
  while (std::optional<channel::Request> request = channel::next()) {
    const std::optional<kir::commands::TagRequest> asked =
        kir::commands::decode_request(request->bytes);
    if (!asked) {
      channel::close_file(request->file);
      return 2;  // not the host speaking
    }
    kir::commands::AudioReading reading;
    {
      const HandedSong song(request->file, asked->size);
      reading = kir::commands::read_audio_file(song, asked->format);
    }
    if (!channel::answer(kir::commands::encode_reading(reading))) return 0;
  }
  return 0;
}
