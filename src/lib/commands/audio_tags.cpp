#include "commands/audio_tags.hpp"

#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include "core/files.hpp"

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

AudioReading read_mp3(const std::string& path) {
  AudioReading reading;
  const std::filesystem::path native = files::native_path(path);
  TagLib::MPEG::File file(native.c_str(), true, TagLib::AudioProperties::Average);
  if (!file.isValid()) return reading;
  reading.readable = true;
  if (file.hasID3v2Tag()) {
    reading.tag = tag_text(*file.ID3v2Tag());
  } else if (file.hasAPETag()) {
    reading.tag = tag_text(*file.APETag());
  } else if (file.hasID3v1Tag()) {
    reading.tag = tag_text(*file.ID3v1Tag());
  }
  reading.seconds = whole_seconds(file.audioProperties());
  return reading;
}

AudioReading read_m4a(const std::string& path) {
  AudioReading reading;
  const std::filesystem::path native = files::native_path(path);
  TagLib::MP4::File file(native.c_str(), true, TagLib::AudioProperties::Average);
  if (!file.isValid()) return reading;
  reading.readable = true;
  if (file.hasMP4Tag()) reading.tag = tag_text(*file.tag());
  reading.seconds = whole_seconds(file.audioProperties());
  return reading;
}

}  // namespace

AudioReading read_audio_file(const std::string& path, AudioFormat format) {
  try {
    return format == AudioFormat::mp3 ? read_mp3(path) : read_m4a(path);
  } catch (...) {
    // A damaged file must never end the scan: it is listed with the fallback values.
    return AudioReading{};
  }
}

}  // namespace kir::commands
