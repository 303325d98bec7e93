#include "commands/audio_tags.hpp"

#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tiostream.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kir::commands {

namespace {

// A tag text longer than this is cut at the start of a character: no title, performer or comment
// is that long, and each song's record stays small whatever its file declares (a comment frame
// may hold hundreds of megabytes).
constexpr size_t kLongestTagText = size_t(64) << 10;

std::string utf8(const TagLib::String& text) {
  std::string bytes = text.to8Bit(true);
  if (bytes.size() > kLongestTagText) {
    size_t cut = kLongestTagText;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  return bytes;
}

AudioTag tag_text(const TagLib::Tag& tag) {
  AudioTag text;
  text.title = utf8(tag.title());
  text.artist = utf8(tag.artist());
  text.album = utf8(tag.album());
  if (tag.year() != 0) text.year = std::to_string(tag.year());
  text.genre = utf8(tag.genre());
  text.comment = utf8(tag.comment());
  return text;
}

uint32_t whole_seconds(const TagLib::AudioProperties* properties) {
  if (properties == nullptr) return 0;
  int ms = properties->lengthInMilliseconds();
  return ms > 0 ? uint32_t(ms / 1000) : 0;
}

uint64_t big_endian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The song as TagLib reads it: read-only, and with parts of it that TagLib must not look at seen
// as zeros (`mask`: a tag it must not parse) or as absent (between `head_end` and `tail_begin`:
// the middle of a long stream, where TagLib's search for an audio frame would otherwise read
// every byte of a file that has none). Our own checks read the song through the same view, so
// that they see exactly what TagLib will.
class SongStream final : public TagLib::IOStream {
 public:
  explicit SongStream(const SongBytes& song)
      : song_(song), size_(song.size()), tail_begin_(size_) {}

  void mask(uint64_t begin, uint64_t end) { masks_.emplace_back(begin, std::min(end, size_)); }
  // Hides [head_end, tail_begin); a range that is empty hides nothing.
  void hide_middle(uint64_t head_end, uint64_t tail_begin) {
    if (head_end < tail_begin) {
      head_end_ = head_end;
      tail_begin_ = tail_begin;
    } else {
      head_end_ = UINT64_MAX;
      tail_begin_ = size_;
    }
  }

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    if (position_ >= size_ || length == 0) return {};
    const uint64_t end = position_ + std::min<uint64_t>(length, size_ - position_);
    if (position_ >= head_end_ && end <= tail_begin_) return {};
    TagLib::ByteVector block(static_cast<unsigned int>(end - position_), '\0');
    if (!copy_visible(block.data(), position_, end)) return {};
    position_ = end;
    return block;
  }

  // Never called: the stream says it is read-only, and TagLib writes only when asked to save.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  void truncate(long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position from) override {
    int64_t base = from == Beginning ? 0 : from == Current ? int64_t(position_) : int64_t(size_);
    int64_t target = base + offset;
    position_ = target < 0 ? 0 : uint64_t(target);
  }
  long tell() const override { return long(position_); }
  long length() override { return long(size_); }

  // The bytes at `at` as TagLib would read them: fewer at the end, none in the hidden middle.
  TagLib::ByteVector read_at(uint64_t at, unsigned long length) {
    position_ = at;
    return readBlock(length);
  }

 private:
  // Fills [from, to) of the file into `out`: the visible parts read, the rest zeros.
  bool copy_visible(char* out, uint64_t from, uint64_t to) const {
    const std::pair<uint64_t, uint64_t> visible[] = {{0, head_end_}, {tail_begin_, size_}};
    for (const auto& [begin, finish] : visible) {
      const uint64_t a = std::max(from, begin), b = std::min(to, finish);
      for (uint64_t at = a; at < b;) {
        int64_t n = song_.read_at(at, out + (at - from), size_t(b - at));
        if (n <= 0) return false;
        at += uint64_t(n);
      }
    }
    for (const auto& [begin, finish] : masks_) {
      const uint64_t a = std::max(from, begin), b = std::min(to, finish);
      if (a < b) std::memset(out + (a - from), 0, size_t(b - a));
    }
    return true;
  }

  const SongBytes& song_;
  uint64_t size_;
  uint64_t position_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> masks_;
  uint64_t head_end_ = UINT64_MAX;
  uint64_t tail_begin_;
};

// Real songs nest their boxes or chapter frames a few levels deep. TagLib recurses once per
// level, so a file nesting far deeper would exhaust the stack: such a file is read without what
// nests too deep.
constexpr size_t kMaxNesting = 64;
// TagLib keeps one object per MP4 box it lays out; real songs have a few hundred.
constexpr size_t kMaxBoxes = 100000;
// An MP3 whose first audio frame is not within this much after its ID3v2 tag has none: TagLib's
// frame search (a few megabytes a second) looks no further, nor further than this from the end
// for the last frame.
constexpr uint64_t kFrameSearchHead = uint64_t(2) << 20;
constexpr uint64_t kFrameSearchTail = uint64_t(1) << 20;
// TagLib looks for an ID3v2 tag from the start until it meets an audio frame; each tag found
// there that nests too deep is hidden and the search goes on. A file with more of them than this
// is not read at all.
constexpr int kMaxHiddenTags = 8;
// The blocks in which TagLib searches a file.
constexpr unsigned long kSearchBlock = 1024;

bool read_exactly(const SongBytes& song, uint64_t at, void* out, size_t count) {
  char* to = static_cast<char*>(out);
  while (count > 0) {
    const int64_t n = song.read_at(at, to, count);
    if (n <= 0) return false;
    at += uint64_t(n);
    to += n;
    count -= size_t(n);
  }
  return true;
}

bool bare_meta_child(const unsigned char* type) {
  static constexpr const char* kChildren[] = {"hdlr", "ilst", "mhdr", "ctry", "lang"};
  return std::any_of(std::begin(kChildren), std::end(kChildren),
                     [&](const char* child) { return std::memcmp(type, child, 4) == 0; });
}

// Walks the MP4 boxes as TagLib lays them out, without recursion: the same boxes hold others,
// the same header forms, and a length may run past the end of the file (a box then holds boxes
// until a read finds no header). Answers whether they stay within kMaxNesting and kMaxBoxes,
// counting every box TagLib would make, the failed reads among them.
bool m4a_boxes_within_limits(const SongBytes& song) {
  static constexpr std::string_view kContainers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                     "minf", "moof", "traf", "trak", "stsd"};
  const uint64_t size = song.size();
  std::vector<uint64_t> ends;  // where each box the walk is inside ends, possibly past the file
  uint64_t pos = 0;
  size_t boxes = 0;
  for (;;) {
    if (ends.empty()) {
      if (pos > size || size - pos < 8) return true;
    } else if (pos >= ends.back()) {
      ends.pop_back();
      continue;
    }
    if (++boxes > kMaxBoxes) return false;
    unsigned char header[16];
    uint64_t length = 0, content = pos + 8;
    bool sound = pos <= size && read_exactly(song, pos, header, 8);
    if (sound) {
      length = big_endian(header, 4);
      if (length == 0) {
        length = size - pos;  // the last box, to the end of the file
      } else if (length == 1) {
        sound = read_exactly(song, pos + 8, header + 8, 8) && (header[8] & 0x80) == 0;
        length = big_endian(header + 8, 8);
        content += 8;
      }
      sound = sound && length >= 8;
    }
    if (!sound) {
      // TagLib skips to the end of the file, and the box holding this one ends at once.
      pos = size;
      if (ends.empty()) return true;
      ends.pop_back();
      continue;
    }
    const uint64_t end = length > UINT64_MAX - pos ? UINT64_MAX : pos + length;
    const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
    if (std::find(std::begin(kContainers), std::end(kContainers), type) == std::end(kContainers)) {
      pos = end;
      continue;
    }
    if (type == "meta") {
      // Version and flags come first, except in the form whose first box follows at once.
      unsigned char next[8];
      if (!(read_exactly(song, content, next, 8) && bare_meta_child(next + 4))) content += 4;
    } else if (type == "stsd") {
      content += 8;
    }
    if (ends.size() >= kMaxNesting) return false;
    ends.push_back(end);
    pos = content;
  }
}

// A 4-byte size as TagLib reads the "synchsafe" ones: 7 bits a byte, unless a byte has its top
// bit set, which makes it a plain big-endian number.
uint32_t synch_uint(const unsigned char* bytes) {
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] & 0x80) return uint32_t(big_endian(bytes, 4));
    sum = (sum << 7) | bytes[i];
  }
  return sum;
}

// Whether four frame-identifier characters stand at `at`, before `end`.
bool is_frame_id(const unsigned char* base, uint64_t at, uint64_t end) {
  if (at > end || end - at < 4) return false;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = base[at + uint64_t(i)];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// An MPEG audio frame header at `at` as TagLib takes one when it searches: sound fields, and the
// next frame's header right after this frame with the same version, layer and sample rate.
bool audio_frame_at(SongStream& stream, uint64_t at) {
  const TagLib::ByteVector data = stream.read_at(at, 4);
  if (data.size() < 4) return false;
  const auto b = [&](unsigned i) { return static_cast<unsigned char>(data[i]); };
  if (b(0) != 0xFF || b(1) == 0xFF || (b(1) & 0xE0) != 0xE0) return false;
  const int version_bits = (b(1) >> 3) & 0x03;  // 0: 2.5, 2: 2, 3: 1
  const int layer_bits = (b(1) >> 1) & 0x03;    // 1: III, 2: II, 3: I
  if (version_bits == 1 || layer_bits == 0) return false;
  static constexpr int kBitrates[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static constexpr int kSampleRates[3][4] = {
      {44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};
  static constexpr int kSamples[3][2] = {{384, 384}, {1152, 1152}, {1152, 576}};
  const int version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
  const int layer = 3 - layer_bits;  // 0: I, 1: II, 2: III
  const int bitrate = kBitrates[version == 0 ? 0 : 1][layer][b(2) >> 4];
  const int rate = kSampleRates[version][(b(2) >> 2) & 0x03];
  if (bitrate == 0 || rate == 0) return false;
  int length = kSamples[layer][version == 0 ? 0 : 1] * bitrate * 125 / rate;
  if (b(2) & 0x02) length += layer == 0 ? 4 : 1;
  const TagLib::ByteVector next = stream.read_at(at + uint64_t(length), 4);
  if (next.size() < 4) return false;
  constexpr uint32_t kSameStream = 0xFFFE0C00;
  return (data.toUInt(0U, true) & kSameStream) == (next.toUInt(0U, true) & kSameStream);
}

// Where TagLib finds an MP3's ID3v2 tag: "ID3" at the start, else the first "ID3" before the
// first audio frame, searching from `from` (a search that goes on past a hidden tag).
std::optional<uint64_t> find_id3v2(SongStream& stream, uint64_t from, bool at_start) {
  if (at_start) {
    if (stream.read_at(0, 3) == TagLib::ByteVector("ID3", 3)) return 0;
    if (audio_frame_at(stream, 0)) return std::nullopt;
  }
  unsigned char sync[2] = {0, 0}, tag[3] = {0, 0, 0};
  for (uint64_t position = from;; position += kSearchBlock) {
    const TagLib::ByteVector block = stream.read_at(position, kSearchBlock);
    if (block.isEmpty()) return std::nullopt;
    for (unsigned i = 0; i < block.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(block[i]);
      sync[0] = sync[1];
      sync[1] = c;
      if (sync[0] == 0xFF && sync[1] != 0xFF && (sync[1] & 0xE0) == 0xE0 &&
          audio_frame_at(stream, position + i - 1)) {
        return std::nullopt;
      }
      tag[0] = tag[1];
      tag[1] = tag[2];
      tag[2] = c;
      if (std::memcmp(tag, "ID3", 3) == 0) return position + i - 2;
    }
  }
}

// An ID3v2 tag header as TagLib takes it: a size byte with its top bit set makes the tag empty.
struct Id3v2Header {
  unsigned version = 0, flags = 0;
  uint64_t size = 0;       // the frames' bytes after the header
  uint64_t complete = 10;  // header, frames and footer
};

Id3v2Header read_id3v2_header(SongStream& stream, uint64_t at) {
  Id3v2Header header;
  const TagLib::ByteVector bytes = stream.read_at(at, 10);
  if (bytes.size() < 10) return header;
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  header.version = h[3];
  header.flags = h[5];
  const bool sound = (h[6] | h[7] | h[8] | h[9]) < 0x80;
  header.size = sound ? synch_uint(h + 6) : 0;
  header.complete = 10 + header.size + (header.flags & 0x10 ? 10 : 0);
  return header;
}

// Skips a Latin-1 text and its terminating zero as TagLib does: without a terminator, nothing.
void skip_text(const unsigned char* base, size_t& at, size_t end) {
  for (size_t p = at; p < end; ++p) {
    if (base[p] == 0) {
      at = p + 1;
      return;
    }
  }
}

// Whether the chapter frames of a tag's frames, which hold frames of their own, stay within
// kMaxNesting, read as TagLib reads them (version 4 and above alike), without recursion.
bool chapter_nesting_ok(const unsigned char* base, size_t size, size_t first,
                        const Id3v2Header& tag) {
  struct Region {
    size_t begin, end, depth;
  };
  const bool v4 = tag.version >= 4;
  std::vector<Region> pending{{first, size, 0}};
  while (!pending.empty()) {
    const Region region = pending.back();
    pending.pop_back();
    for (size_t p = region.begin; p + 10 <= region.end;) {
      const unsigned char* frame = base + p;
      if (frame[0] == 0) break;  // padding, or no frame TagLib would make
      uint64_t length = v4 ? synch_uint(frame + 4) : big_endian(frame + 4, 4);
      if (v4 && length > 127 && !is_frame_id(base, p + 10 + length, region.end)) {
        // Some writers put plain sizes in version 4 tags; TagLib takes such a size too.
        const uint64_t plain = big_endian(frame + 4, 4);
        if (is_frame_id(base, p + 10 + plain, region.end)) length = plain;
      }
      const unsigned char flags = frame[9];
      const bool has_length = v4 && (flags & 0x01);  // a data length indicator before the data
      // TagLib takes a frame that ends up to its header's size past the data it was given.
      if (length <= (has_length ? 4u : 0u) || length > region.end - p) break;
      const bool chapter = std::memcmp(frame, "CHAP", 4) == 0 || std::memcmp(frame, "CTOC", 4) == 0;
      if (chapter) {
        // Compressed, encrypted or unsynchronised content would hide the frames inside it.
        const bool hidden =
            v4 ? (flags & 0x0E) != 0 || (tag.flags & 0x80) != 0 : (flags & 0xC0) != 0;
        if (hidden || region.depth + 1 > kMaxNesting) return false;
        size_t at = p + 10;
        size_t end = size_t(std::min<uint64_t>(region.end, p + 10 + length));
        if (has_length) {
          // The indicator, not the frame's size, says how much data TagLib reads.
          const uint64_t data = p + 14 <= region.end ? synch_uint(frame + 10) : 0;
          end = size_t(std::min<uint64_t>(region.end, p + 14 + data));
          at += 4;
        }
        skip_text(base, at, end);  // the element's identifier
        if (frame[1] == 'H') {
          at += 16;  // start and end times and offsets
        } else {
          const size_t children = at + 1 < end ? base[at + 1] : 0;
          at += 2;  // flags and the count of child identifiers
          for (size_t i = 0; i < children && at < end; ++i) skip_text(base, at, end);
        }
        if (at < end) pending.push_back({at, end, region.depth + 1});
      }
      p += 10 + size_t(length);
    }
  }
  return true;
}

// Whether TagLib can parse the tag at `at` without nesting deeper than kMaxNesting.
bool id3v2_tag_ok(SongStream& stream, uint64_t at, const Id3v2Header& header) {
  // Version 2 and below hold no chapter frames.
  if (header.version < 3 || header.size == 0) return true;
  TagLib::ByteVector data = stream.read_at(at + 10, static_cast<unsigned long>(header.size));
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  size_t size = data.size();
  if (header.version == 3 && (header.flags & 0x80)) {
    // The whole tag is unsynchronised: every FF 00 stands for FF.
    size_t out = 0;
    for (size_t i = 0; i < size; ++i) {
      bytes[out++] = bytes[i];
      if (bytes[i] == 0xFF && i + 1 < size && bytes[i + 1] == 0) ++i;
    }
    size = out;
  }
  size_t first = 0;
  if ((header.flags & 0x40) && size >= 4) {
    // TagLib reads the extended header's size as synchsafe in every version, and counts its own
    // four bytes in it; a size past the tag is ignored.
    const uint64_t extended = synch_uint(bytes);
    if (extended <= size) first = size_t(extended);
  }
  return chapter_nesting_ok(bytes, size, first, header);
}

// The checks above come first in the program that reads songs. The tests also build a reader
// without them, to show that what they would spare TagLib costs one song and never the scan.
#if defined(KIR_TAG_READER_UNGUARDED)
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

AudioReading read_mp3(const SongBytes& bytes) {
  AudioReading reading;
  SongStream stream(bytes);
  const uint64_t size = bytes.size();
  // TagLib's frame search starts after the tag it takes (or after a hidden one).
  const auto search_audio_after = [&](uint64_t start) {
    if (size >= kFrameSearchTail) {
      stream.hide_middle(start + kFrameSearchHead, size - kFrameSearchTail);
    }
  };
  if (kChecked) search_audio_after(0);
  // A tag nesting too deep is left unread: TagLib sees zeros in its place, and looks on.
  uint64_t from = 0;
  for (int hidden = 0; kChecked; ++hidden) {
    const std::optional<uint64_t> at = find_id3v2(stream, from, hidden == 0);
    if (!at) break;
    const Id3v2Header header = read_id3v2_header(stream, *at);
    search_audio_after(*at + header.complete);
    if (id3v2_tag_ok(stream, *at, header)) break;
    if (hidden == kMaxHiddenTags) return reading;
    stream.mask(*at, *at + header.complete);
    from = *at + header.complete;
  }
  TagLib::MPEG::File song(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                          TagLib::AudioProperties::Average);
  if (!song.isValid()) return reading;
  reading.readable = true;
  if (song.hasID3v2Tag()) {
    reading.tag = tag_text(*song.ID3v2Tag());
  } else if (song.hasAPETag()) {
    reading.tag = tag_text(*song.APETag());
  } else if (song.hasID3v1Tag()) {
    reading.tag = tag_text(*song.ID3v1Tag());
  }
  reading.seconds = whole_seconds(song.audioProperties());
  return reading;
}

AudioReading read_m4a(const SongBytes& bytes) {
  AudioReading reading;
  // TagLib lays out every box to read the tags or the duration: a file it cannot lay out
  // safely is listed without either.
  if (kChecked && !m4a_boxes_within_limits(bytes)) return reading;
  SongStream stream(bytes);
  TagLib::MP4::File song(&stream, true, TagLib::AudioProperties::Average);
  if (!song.isValid()) return reading;
  reading.readable = true;
  if (song.hasMP4Tag()) reading.tag = tag_text(*song.tag());
  reading.seconds = whole_seconds(song.audioProperties());
  return reading;
}

}  // namespace

AudioReading read_audio_file(const SongBytes& song, AudioFormat format) {
  try {
    return format == AudioFormat::mp3 ? read_mp3(song) : read_m4a(song);
  } catch (...) {
    // A damaged file (or one that asks for more memory than the reader may take) is listed with
    // the fallback values.
    return AudioReading{};
  }
}

}  // namespace kir::commands
