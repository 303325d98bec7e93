/*
 * Turns tag requests and readings into flat byte strings and back. Each encoder appends its fields
 * in a fixed order and the matching decoder must take them in that same order, since nothing in
 * the bytes names a field. Decoders pull fields through a Reader whose failure flag, once set,
 * stays set, so they can read on and ask whole() once before they answer.
 */
#include "commands/tag_reader_wire.hpp"

namespace kir::commands {

namespace {

constexpr char kMp3 = 'm', kM4a = 'a';
constexpr unsigned char kReadable = 1, kHasTag = 2;

// Least significant byte first: 300 in 4 bytes goes out as 2C 01 00 00, which number(4) turns back
// into 300.
void put_number(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Reads the bytes in order; any read past the end marks the whole reading as failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  uint64_t number(int count) {
    // at_ never passes the end, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < size_t(count)) {
      failed_ = true;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t(uint8_t(bytes_[at_ + size_t(i)])) << (8 * i);
    at_ += size_t(count);
    return value;
  }
  std::string text() {
    const uint64_t length = number(4);
    // A failed number() answers 0, so failed_ is tested too; otherwise a cut-off length would pass
    // for an empty text.
    if (failed_ || length > bytes_.size() - at_) {
      failed_ = true;
      return {};
    }
    std::string out(bytes_.substr(at_, size_t(length)));
    at_ += size_t(length);
    return out;
  }
  // Whether every read stayed within the bytes and all of them were read.
  bool whole() const { return !failed_ && at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::string encode_request(const TagRequest& request) {
  std::string out(1, request.format == AudioFormat::mp3 ? kMp3 : kM4a);
  put_number(out, request.size, 8);
  return out;
}

std::optional<TagRequest> decode_request(std::string_view bytes) {
  Reader in(bytes);
  const uint64_t kind = in.number(1);
  TagRequest request;
  request.size = in.number(8);
  // Exactly 9 bytes pass: one for the format and eight for the size.
  if (!in.whole() || (kind != uint8_t(kMp3) && kind != uint8_t(kM4a))) return std::nullopt;
  request.format = kind == uint8_t(kMp3) ? AudioFormat::mp3 : AudioFormat::m4a;
  return request;
}

std::string encode_reading(const AudioReading& reading) {
  std::string out;
  const unsigned char flags = (reading.readable ? kReadable : 0) | (reading.tag ? kHasTag : 0);
  out.push_back(char(flags));
  put_number(out, reading.seconds, 4);
  if (reading.tag) {
    const AudioTag& tag = *reading.tag;
    for (const std::string* text :
         {&tag.title, &tag.artist, &tag.album, &tag.year, &tag.genre, &tag.comment}) {
      put_number(out, text->size(), 4);
      out += *text;
    }
  }
  return out;
}

std::optional<AudioReading> decode_reading(std::string_view bytes) {
  Reader in(bytes);
  const uint64_t flags = in.number(1);
  AudioReading reading;
  reading.seconds = uint32_t(in.number(4));
  // An unknown flag bit, such as 4, refuses the whole answer.
  if (flags & ~uint64_t(kReadable | kHasTag)) return std::nullopt;
  reading.readable = (flags & kReadable) != 0;
  if (flags & kHasTag) {
    AudioTag tag;
    // Same order as in encode_reading; swapping two texts in one place only would exchange them
    // unnoticed.
    for (std::string* text :
         {&tag.title, &tag.artist, &tag.album, &tag.year, &tag.genre, &tag.comment}) {
      *text = in.text();
    }
    reading.tag = std::move(tag);
  }
  if (!in.whole()) return std::nullopt;
  return reading;
}

}  // namespace kir::commands
