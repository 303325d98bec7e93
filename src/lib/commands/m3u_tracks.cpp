#include "commands/m3u_tracks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kir::commands {

namespace {

constexpr size_t kBlock = size_t(1) << 20;

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Checks UTF-8 one byte at a time, with the rules of core/utf8 (no overlong forms, surrogates or
// values past U+10FFFF), so that a file is known to be valid without being held whole.
class Utf8Check {
 public:
  // False once the bytes so far cannot be valid UTF-8.
  bool take(unsigned char c) {
    if (left_ == 0) {
      if (c < 0x80) return true;
      if (c >= 0xC2 && c <= 0xDF) {
        start(1, 0x80, 0xBF);
      } else if (c >= 0xE0 && c <= 0xEF) {
        start(2, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF);
      } else if (c >= 0xF0 && c <= 0xF4) {
        start(3, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF);
      } else {
        return false;
      }
      return true;
    }
    if (c < lo_ || c > hi_) return false;
    --left_;
    lo_ = 0x80;
    hi_ = 0xBF;
    return true;
  }
  // Whether the bytes end where a character ends.
  bool complete() const { return left_ == 0; }

 private:
  void start(int left, unsigned char lo, unsigned char hi) {
    left_ = left;
    lo_ = lo;
    hi_ = hi;
  }
  int left_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// The seconds of an "#EXTINF:" line, read as its text before the first comma arrives: trimmed of
// white space, an optional "+", a signed decimal integer that fits in 64 bits; 0 when the text is
// not one or the value is below 1.
class Seconds {
 public:
  void take(unsigned char c) {
    switch (state_) {
      case State::lead:
        if (is_space(c)) return;
        if (c == '+') {
          state_ = State::plus;
          return;
        }
        [[fallthrough]];
      case State::plus:
        if (c == '-') {
          state_ = State::zero;
        } else if (c >= '0' && c <= '9') {
          state_ = State::digits;
          digit(c);
        } else {
          state_ = State::zero;
        }
        return;
      case State::digits:
        if (c >= '0' && c <= '9') {
          digit(c);
        } else {
          state_ = is_space(c) ? State::trail : State::zero;
        }
        return;
      case State::trail:
        if (!is_space(c)) state_ = State::zero;
        return;
      case State::zero:
        return;
    }
  }
  uint64_t value() const { return state_ == State::digits || state_ == State::trail ? value_ : 0; }

 private:
  void digit(unsigned char c) {
    const uint64_t d = c - '0';
    if (value_ > (uint64_t(INT64_MAX) - d) / 10) {
      state_ = State::zero;  // past a 64-bit integer
      return;
    }
    value_ = value_ * 10 + d;
  }
  // `zero`: no integer, a negative one, or one too large: 0 whatever follows.
  enum class State { lead, plus, digits, trail, zero } state_ = State::lead;
  uint64_t value_ = 0;
};

// The tracks of one playlist's text, fed byte by byte. Lines end at a line feed; carriage
// returns at a line's end are not part of it (they are held as a count until a byte shows that
// they stand inside the line). The title of an "#EXTINF:" line is written at once as the start
// of the next track, and taken back when no path line comes to use it.
class Writer {
 public:
  explicit Writer(TracksOutput& out) : out_(out) {}

  // False once the text is not UTF-8 or the answer would pass its limit.
  bool take(unsigned char c) {
    if (!utf8_.take(c)) {
      not_utf8_ = true;
      return false;
    }
    if (bom_used_ < 3 && at_start_) {
      // Every U+FEFF at the start of the text is left out.
      static constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
      if (c == kBom[bom_used_]) {
        bom_used_ = (bom_used_ + 1) % 3;
        return true;
      }
      at_start_ = false;
      for (size_t i = 0; i < bom_used_; ++i) line_byte(kBom[i]);
      bom_used_ = 0;
    }
    at_start_ = false;
    line_byte(c);
    return !too_large_;
  }

  // The next bytes of the text: as take() byte by byte, with runs of plain ASCII in a path, a
  // title or a skipped line taken at once (they need no escape, and no UTF-8 check beyond being
  // ASCII).
  bool feed(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size;) {
      if (!at_start_ && returns_ == 0 && utf8_.complete()) {
        size_t end = i;
        if (line_ == Line::path || line_ == Line::title) {
          while (end < size && data[end] >= 0x20 && data[end] < 0x7F && data[end] != '"' &&
                 data[end] != '\\') {
            ++end;
          }
          if (end > i) {
            put(std::string_view(reinterpret_cast<const char*>(data + i), end - i));
            if (too_large_) return false;
          }
        } else if (line_ == Line::skip) {
          while (end < size && data[end] < 0x80 && data[end] != '\n') ++end;
        }
        if (end > i) {
          i = end;
          continue;
        }
      }
      if (!take(data[i++])) return false;
    }
    return true;
  }

  // The end of the text. False when it is not UTF-8 or the answer would pass its limit.
  bool finish() {
    if (!utf8_.complete()) not_utf8_ = true;
    if (not_utf8_ || too_large_) return false;
    end_line();
    forget_description();
    put("]");
    return !too_large_;
  }

  bool not_utf8() const { return not_utf8_; }

 private:
  // What the bytes of the current line are, as far as they tell.
  enum class Line {
    start,    // nothing yet
    returns,  // only carriage returns so far: an empty line or a path that begins with them
    hash,     // "#" and up to seven more bytes, kept in head_
    skip,     // a comment or the header line: nothing to write
    seconds,  // an "#EXTINF:" line before its first comma
    title,    // an "#EXTINF:" line's title, being written
    path,     // a path line, being written
  };

  void line_byte(unsigned char c) {
    if (c == '\n') {
      end_line();
      return;
    }
    switch (line_) {
      case Line::start:
        if (c == '\r') {
          line_ = Line::returns;
          returns_ = 1;
        } else if (c == '#') {
          line_ = Line::hash;
          head_.assign(1, '#');
        } else {
          start_path();
          text_byte(c);
        }
        return;
      case Line::returns:
        if (c == '\r') {
          ++returns_;
        } else {
          start_path();
          text_byte(c);
        }
        return;
      case Line::hash:
        head_.push_back(char(c));
        if (head_ == "#EXTM3U") {
          line_ = Line::skip;
        } else if (head_.size() == 8) {
          if (head_ == "#EXTINF:") {
            line_ = Line::seconds;
            seconds_ = Seconds();
          } else {
            line_ = Line::skip;  // any other line that starts with "#" leaves the description
          }
        }
        return;
      case Line::skip:
        return;
      case Line::seconds:
        if (c == ',') {
          start_title();
        } else {
          seconds_.take(c);
        }
        return;
      case Line::title:
      case Line::path:
        text_byte(c);
        return;
    }
  }

  void end_line() {
    switch (line_) {
      case Line::seconds:
        // "#EXTINF:" without a comma: no title and no seconds.
        forget_description();
        break;
      case Line::title:
        put("\",\"duracion_segundos\":");
        put(std::to_string(seconds_value_));
        put(",\"ruta_archivo\":\"");
        break;
      case Line::path:
        put("\"}");
        ++tracks_;
        track_at_.reset();
        break;
      default:
        break;
    }
    line_ = Line::start;
    returns_ = 0;
  }

  // A new "#EXTINF:" title replaces the description that no path line used.
  void start_title() {
    forget_description();
    seconds_value_ = seconds_.value();
    track_at_ = out_.size();
    put(tracks_ > 0 ? ",{\"name\":\"" : "{\"name\":\"");
    line_ = Line::title;
    returns_ = 0;
  }

  void start_path() {
    if (!track_at_) {
      track_at_ = out_.size();
      put(tracks_ > 0 ? ",{\"name\":\"\",\"duracion_segundos\":0,\"ruta_archivo\":\""
                      : "{\"name\":\"\",\"duracion_segundos\":0,\"ruta_archivo\":\"");
    }
    line_ = Line::path;
  }

  void forget_description() {
    if (track_at_) out_.cut(*track_at_);
    track_at_.reset();
  }

  // A byte of a title or a path: carriage returns held so far stand inside the line.
  void text_byte(unsigned char c) {
    if (c == '\r') {
      ++returns_;
      return;
    }
    for (; returns_ > 0 && !too_large_; --returns_) put("\\r");
    escaped(c);
  }

  // The byte as JSON text writes it (as nlohmann's writer does, so that the answer is the same).
  void escaped(unsigned char c) {
    switch (c) {
      case '"':
        put("\\\"");
        return;
      case '\\':
        put("\\\\");
        return;
      case '\b':
        put("\\b");
        return;
      case '\f':
        put("\\f");
        return;
      case '\n':
        put("\\n");
        return;
      case '\r':
        put("\\r");
        return;
      case '\t':
        put("\\t");
        return;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          put(std::string_view(text, 6));
        } else {
          put(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
  }

  void put(std::string_view text) {
    if (!too_large_ && !out_.put(text)) too_large_ = true;
  }

  TracksOutput& out_;
  Utf8Check utf8_;
  bool not_utf8_ = false;
  bool too_large_ = false;
  bool at_start_ = true;
  size_t bom_used_ = 0;
  Line line_ = Line::start;
  std::string head_;
  uint64_t returns_ = 0;
  Seconds seconds_;
  uint64_t seconds_value_ = 0;
  // Where the track being written begins, while its path line has not ended.
  std::optional<size_t> track_at_;
  uint64_t tracks_ = 0;
};

}  // namespace

bool TracksOutput::put(std::string_view bytes) {
  if (size_ > limit_ || bytes.size() > limit_ - size_) return false;
  if (text_) text_->append(bytes);
  size_ += bytes.size();
  return true;
}

bool TracksOutput::put_again(size_t at, size_t length) {
  if (size_ > limit_ || length > limit_ - size_) return false;
  if (text_) text_->append(*text_, at, length);
  size_ += length;
  return true;
}

void TracksOutput::cut(size_t at) {
  if (text_) text_->resize(at);
  size_ = at;
}

M3uTracks append_m3u_tracks(const files::ReadOnlyFile& file, TracksOutput& out,
                            std::vector<char>& block) {
  const size_t start = out.size();
  auto no_tracks = [&] {
    out.cut(start);
    return out.put("[]") ? M3uTracks::no_tracks : M3uTracks::too_large;
  };
  if (file.error()) return no_tracks();
  // Refused before it is read: its tracks could not fit in what is left of the answer.
  if (out.size() > out.limit() || file.size() > out.limit() - out.size()) {
    return M3uTracks::too_large;
  }
  if (block.size() < kBlock) block.resize(kBlock);

  if (!out.put("[")) return M3uTracks::too_large;
  Writer writer(out);
  // Read up to the size the file had when it was opened, so that a file that grows meanwhile
  // cannot be read on without end.
  for (uint64_t offset = 0; offset < file.size();) {
    const size_t ask = size_t(std::min<uint64_t>(block.size(), file.size() - offset));
    const int64_t got = file.read_at(offset, block.data(), ask);
    if (got < 0) return no_tracks();
    if (got == 0) break;
    if (!writer.feed(reinterpret_cast<const unsigned char*>(block.data()), size_t(got))) {
      return writer.not_utf8() ? no_tracks() : M3uTracks::too_large;
    }
    offset += uint64_t(got);
  }
  if (!writer.finish()) return writer.not_utf8() ? no_tracks() : M3uTracks::too_large;
  return M3uTracks::written;
}

}  // namespace kir::commands
