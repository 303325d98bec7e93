// The messages between the host and its tag reader (src/tagreader/): a request names the format
// and the size of the song handed over with it; the answer is the reading. Both are plain bytes
// with their lengths, read back with every length checked: the answer comes from a process that
// has just parsed a file from outside and may have been led astray by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/audio_reading.hpp"

namespace kir::commands {

struct TagRequest {
  AudioFormat format = AudioFormat::mp3;
  uint64_t size = 0;  // the song's size as the host found it when it opened the file
};

// The largest answer the host accepts: six tag texts, far beyond any real tag's.
inline constexpr size_t kMaxTagAnswer = size_t(16) << 20;

// What the reader says first, before any request: a program that does not say it is not our
// reader (a wrong file in its place), and the host does not hand it songs.
inline constexpr std::string_view kReaderGreeting = "kir-tag-reader 1";

std::string encode_request(const TagRequest& request);
std::optional<TagRequest> decode_request(std::string_view bytes);

std::string encode_reading(const AudioReading& reading);
// The reading, or none when the bytes are not exactly one well-formed answer.
std::optional<AudioReading> decode_reading(std::string_view bytes);

}  // namespace kir::commands
