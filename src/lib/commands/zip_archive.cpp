/*
 * Words libzip's errors and feeds libzip an archive's bytes through a callback instead of letting
 * it open the path. open() registers serve() with the ReadArchive itself as state, and from then
 * on libzip's reads and seeks move position_ and take bytes from file_. A failure inside serve()
 * is kept in error_, which libzip fetches with its own command. The watch started by the caller is
 * filled in by serve() during reads.
 */
#include "commands/zip_archive.hpp"

#include <algorithm>

#include "core/system_error.hpp"

namespace kir::commands {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_archive_error_text(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

std::string zip_failure_text(const zip_error_t* error) {
  zip_error_t copy;
  // The copy carries only the libzip code, so the detail has no system text appended; the i/o
  // branch adds that itself.
  zip_error_init_with_code(&copy, zip_error_code_zip(error));
  std::string detail = zip_error_strerror(&copy);
  zip_error_fini(&copy);
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + detail;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
    case ZIP_ER_MEMORY:
      // A read that serve() failed carries system code 0, so it falls through to libzip's own
      // wording.
      if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
        return "i/o error: " + system_error_text(zip_error_code_system(error));
      }
      return "i/o error: " + detail;
    default:
      return "invalid Zip archive: " + detail;
  }
}

ReadArchive::ReadArchive(const std::string& path) : file_(path) {
  zip_error_init(&error_);
}

ReadArchive::~ReadArchive() {
  // Discarding comes first because it makes libzip call serve() again to close and free the
  // source, which still needs error_ and file_.
  if (archive_) zip_discard(archive_);
  zip_error_fini(&error_);
}

std::string ReadArchive::open() {
  if (file_.error()) return file_.error()->text();
  zip_error_t error;
  zip_error_init(&error);
  // libzip keeps this pointer, so the object must stay at its address while the archive is open;
  // the deleted copy operations help keep that so.
  zip_source_t* source = zip_source_function_create(&ReadArchive::serve, this, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // libzip takes over the source only when opening succeeds; after a failure it is still ours to
    // free.
    if (!archive_) zip_source_free(source);
  }
  std::string text = archive_ ? std::string() : zip_failure_text(&error);
  zip_error_fini(&error);
  return text;
}

zip_int64_t ReadArchive::serve(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command) {
  auto& self = *static_cast<ReadArchive*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      self.position_ = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Noted before the end-of-file and zero-length checks, so even a read that yields nothing
      // counts; later reads leave the first offset alone.
      if (self.watching_ && !self.first_read_) self.first_read_ = self.position_;
      if (self.position_ >= self.file_.size() || length == 0) return 0;
      // One call asks for at most 1 GiB, and position_ advances by what actually arrived, so a
      // short read simply continues at the next call.
      const int64_t got = self.file_.read_at(self.position_, static_cast<char*>(data),
                                             size_t(std::min<zip_uint64_t>(length, 1u << 30)));
      if (got < 0) {
        zip_error_set(&self.error_, ZIP_ER_READ, 0);
        return -1;
      }
      self.position_ += uint64_t(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      // Nothing is released here: the state is the ReadArchive, which its owner destroys.
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      if (length < sizeof *stat) {
        zip_error_set(&self.error_, ZIP_ER_INVAL, 0);
        return -1;
      }
      zip_stat_init(stat);
      stat->size = self.file_.size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof *stat;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self.error_, data, length);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(self.position_, self.file_.size(), data,
                                                            length, &self.error_);
      if (at < 0) return -1;
      self.position_ = uint64_t(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return zip_int64_t(self.position_);
    case ZIP_SOURCE_SUPPORTS:
      // Only reading and seeking commands are announced, in step with the cases above; -1 ends the
      // list.
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&self.error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace kir::commands
