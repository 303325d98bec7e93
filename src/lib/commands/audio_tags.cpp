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
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace kir::commands {

namespace {

std::string utf8(const TagLib::String& text) {
  return text.to8Bit(true);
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

// The song as TagLib reads it: read-only, from the file we opened, and with parts of it that
// TagLib must not look at seen as zeros (`masked_end`: a tag it must not parse) or as absent
// (between `head_end` and `tail_begin`: the middle of a long stream, where TagLib's search for an
// audio frame would otherwise read every byte of a file that has none).
class SongStream final : public TagLib::IOStream {
 public:
  SongStream(const files::ReadOnlyFile& file, const std::string& name)
      : file_(file), name_(name), size_(file.size()), tail_begin_(size_) {}

  void mask_start(uint64_t end) { masked_end_ = end; }
  void hide_middle(uint64_t head_end, uint64_t tail_begin) {
    if (head_end < tail_begin) {
      head_end_ = head_end;
      tail_begin_ = tail_begin;
    }
  }

  TagLib::FileName name() const override { return name_.c_str(); }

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

 private:
  // Fills [from, to) of the file into `out`: the visible parts read, the rest zeros.
  bool copy_visible(char* out, uint64_t from, uint64_t to) const {
    const std::pair<uint64_t, uint64_t> visible[] = {{masked_end_, head_end_},
                                                     {std::max(tail_begin_, masked_end_), size_}};
    for (const auto& [begin, finish] : visible) {
      const uint64_t a = std::max(from, begin), b = std::min(to, finish);
      for (uint64_t at = a; at < b;) {
        int64_t n = file_.read_at(at, out + (at - from), size_t(b - at));
        if (n <= 0) return false;
        at += uint64_t(n);
      }
    }
    return true;
  }

  const files::ReadOnlyFile& file_;
  std::string name_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint64_t masked_end_ = 0;
  uint64_t head_end_ = UINT64_MAX;
  uint64_t tail_begin_;
};

// Real songs nest their boxes or chapter frames a few levels deep. TagLib recurses once per
// level, so a file nesting far deeper would exhaust the stack and end the process: such a file
// is read without what nests too deep.
constexpr size_t kMaxNesting = 64;
// TagLib keeps one object per MP4 box it lays out; real songs have a few hundred.
constexpr size_t kMaxBoxes = 100000;
// An MP3 whose first audio frame is not within this much after its ID3v2 tag has none: TagLib's
// frame search (a few megabytes a second) looks no further, nor further than this from the end
// for the last frame.
constexpr uint64_t kFrameSearchHead = uint64_t(2) << 20;
constexpr uint64_t kFrameSearchTail = uint64_t(1) << 20;

bool read_exactly(const files::ReadOnlyFile& file, uint64_t at, void* out, size_t count) {
  return file.read_at(at, static_cast<char*>(out), count) == int64_t(count);
}

// Walks the MP4 boxes as TagLib lays them out (the same boxes hold others, the same header
// forms), without recursion; answers whether they stay within kMaxNesting and kMaxBoxes.
bool m4a_boxes_within_limits(const files::ReadOnlyFile& file) {
  static constexpr std::string_view kContainers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                     "minf", "moof", "traf", "trak", "stsd"};
  const uint64_t size = file.size();
  std::vector<uint64_t> ends;  // where each box the walk is inside ends
  uint64_t pos = 0;
  size_t boxes = 0;
  for (;;) {
    while (!ends.empty() && pos >= ends.back()) ends.pop_back();
    if (ends.empty() && pos + 8 > size) return true;
    unsigned char header[16];
    // Where TagLib finds no sound box header it stops laying out the file.
    if (!read_exactly(file, pos, header, 8)) return true;
    uint64_t length = big_endian(header, 4);
    uint64_t content = pos + 8;
    if (length == 0) {
      length = size - pos;
    } else if (length == 1) {
      if (!read_exactly(file, pos + 8, header + 8, 8)) return true;
      length = big_endian(header + 8, 8);
      content += 8;
    }
    if (length < 8 || length > size - pos) return true;
    if (++boxes > kMaxBoxes) return false;
    const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
    if (std::find(std::begin(kContainers), std::end(kContainers), type) == std::end(kContainers)) {
      pos += length;
      continue;
    }
    if (type == "meta") {
      // Version and flags come first, except in the form whose first box follows at once.
      unsigned char next[4];
      const bool bare = read_exactly(file, content + 4, next, 4) &&
                        (std::memcmp(next, "hdlr", 4) == 0 || std::memcmp(next, "ilst", 4) == 0 ||
                         std::memcmp(next, "mhdr", 4) == 0 || std::memcmp(next, "ctry", 4) == 0 ||
                         std::memcmp(next, "lang", 4) == 0);
      if (!bare) content += 4;
    } else if (type == "stsd") {
      content += 8;
    }
    if (ends.size() >= kMaxNesting) return false;
    ends.push_back(pos + length);
    pos = content;
  }
}

uint32_t syncsafe(const unsigned char* bytes) {
  return uint32_t(bytes[0] & 0x7F) << 21 | uint32_t(bytes[1] & 0x7F) << 14 |
         uint32_t(bytes[2] & 0x7F) << 7 | uint32_t(bytes[3] & 0x7F);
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

// Where the ID3v2 tag at the start of an MP3 ends (0 without one), and whether its chapter
// frames, which hold frames of their own, stay within kMaxNesting.
struct Id3v2Layout {
  uint64_t end = 0;
  bool nesting_ok = true;
};

bool chapter_nesting_ok(std::vector<unsigned char>& data, size_t first, unsigned version) {
  struct Region {
    size_t begin, end, depth;
  };
  std::vector<Region> pending{{first, data.size(), 0}};
  const unsigned char* base = data.data();
  while (!pending.empty()) {
    Region region = pending.back();
    pending.pop_back();
    for (size_t p = region.begin; p + 10 <= region.end;) {
      const unsigned char* frame = base + p;
      if (frame[0] == 0) break;  // padding
      uint64_t size = version == 4 ? syncsafe(frame + 4) : big_endian(frame + 4, 4);
      if (version == 4 && size > 127 && !is_frame_id(base, p + 10 + size, region.end)) {
        // Some writers put plain sizes in version 4 tags; TagLib takes such a size too.
        const uint64_t plain = big_endian(frame + 4, 4);
        if (is_frame_id(base, p + 10 + plain, region.end)) size = plain;
      }
      if (size == 0 || size > region.end - p - 10) break;
      const bool chapter = std::memcmp(frame, "CHAP", 4) == 0 || std::memcmp(frame, "CTOC", 4) == 0;
      if (chapter) {
        const unsigned char flags = frame[9];
        // Compressed, encrypted or unsynchronised content would hide the frames inside it.
        const bool hidden = version == 4 ? (flags & 0x0E) != 0 : (flags & 0xC0) != 0;
        if (hidden || region.depth + 1 > kMaxNesting) return false;
        size_t at = p + 10 + (version == 4 && (flags & 0x01) ? 4 : 0);
        const size_t end = p + 10 + size_t(size);
        auto skip_text = [&] {
          while (at < end && base[at] != 0) ++at;
          ++at;
        };
        skip_text();  // the element's identifier
        if (frame[1] == 'H') {
          at += 16;  // start and end times and offsets
        } else {
          const size_t children = at + 1 < end ? base[at + 1] : 0;
          at += 2;  // flags and the count of child identifiers
          for (size_t i = 0; i < children && at < end; ++i) skip_text();
        }
        if (at < end) pending.push_back({at, end, region.depth + 1});
      }
      p += 10 + size_t(size);
    }
  }
  return true;
}

Id3v2Layout id3v2_layout(const files::ReadOnlyFile& file) {
  Id3v2Layout layout;
  unsigned char header[10];
  if (!read_exactly(file, 0, header, 10) || std::memcmp(header, "ID3", 3) != 0) return layout;
  const unsigned version = header[3], flags = header[5];
  const uint64_t size = syncsafe(header + 6);
  layout.end = 10 + size + (flags & 0x10 ? 10 : 0);
  if ((version != 3 && version != 4) || size > file.size() - 10) return layout;
  std::vector<unsigned char> data(size_t(size), 0);
  if (!read_exactly(file, 10, data.data(), data.size())) return layout;
  if (version == 3 && (flags & 0x80)) {
    // The whole tag is unsynchronised: every FF 00 stands for FF.
    size_t out = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      data[out++] = data[i];
      if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
    }
    data.resize(out);
  }
  size_t first = 0;
  if ((flags & 0x40) && data.size() >= 4) {
    first = version == 4 ? syncsafe(data.data()) : 4 + size_t(big_endian(data.data(), 4));
  }
  layout.nesting_ok = first >= data.size() || chapter_nesting_ok(data, first, version);
  return layout;
}

AudioReading read_mp3(const files::ReadOnlyFile& file, const std::string& path) {
  AudioReading reading;
  SongStream stream(file, path);
  const Id3v2Layout id3v2 = id3v2_layout(file);
  // A tag nesting too deep is left unread: TagLib sees zeros in its place.
  if (!id3v2.nesting_ok) stream.mask_start(std::min(id3v2.end, file.size()));
  if (file.size() >= kFrameSearchTail) {
    stream.hide_middle(id3v2.end + kFrameSearchHead, file.size() - kFrameSearchTail);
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

AudioReading read_m4a(const files::ReadOnlyFile& file, const std::string& path) {
  AudioReading reading;
  // TagLib lays out every box to read the tags or the duration: a file it cannot lay out
  // safely is listed without either.
  if (!m4a_boxes_within_limits(file)) return reading;
  SongStream stream(file, path);
  TagLib::MP4::File song(&stream, true, TagLib::AudioProperties::Average);
  if (!song.isValid()) return reading;
  reading.readable = true;
  if (song.hasMP4Tag()) reading.tag = tag_text(*song.tag());
  reading.seconds = whole_seconds(song.audioProperties());
  return reading;
}

}  // namespace

AudioReading read_audio_file(const files::ReadOnlyFile& file, const std::string& path,
                             AudioFormat format) {
  if (file.error()) return AudioReading{};
  try {
    return format == AudioFormat::mp3 ? read_mp3(file, path) : read_m4a(file, path);
  } catch (...) {
    // A damaged file must never end the scan: it is listed with the fallback values.
    return AudioReading{};
  }
}

}  // namespace kir::commands
