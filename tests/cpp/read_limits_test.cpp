// Whole-file reads are bounded: a file larger than the limit is refused before anything is
// allocated, and a file whose size the system reports as 0 (those of /proc) is read only up to a
// far smaller limit of its own. Real files in a temporary folder; the large ones are sparse, so
// they cost no disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "bridges/fs_ops.hpp"
#include "command_call.hpp"
#include "core/files.hpp"
#include "unprivileged.hpp"

namespace kir::testing {
namespace {

namespace fs = std::filesystem;

void make_sparse(const fs::path& path, uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ::close(fd);
}

TEST(ReadLimits, RefusesFilesLargerThanTheLimitBeforeReadingThem) {
  TempFolder dir;
  make_sparse(dir / "huge.bin", files::kLargestRead + 1);
  write_file(dir / "small.bin", "abc");
  const std::string too_large =
      "el archivo es demasiado grande para leerlo entero (más de 1 GiB): ";
  Settings settings;
  settings.app_data_dir = dir.path().string();
  auto grants = grants_of(dir.path());

  struct Case {
    const char* what;
    std::function<Outcome(const std::string&)> read;
  };
  const std::vector<Case> cases = {
      {"read_file_bytes",
       [](const std::string& p) {
         return call_command("read_file_bytes", {{"path", p}});
       }},
      {"read_file_bytes binary",
       [](const std::string& p) {
         return call_command("read_file_bytes", {{"path", p}, {"binary", true}});
       }},
      {"bridge read_file",
       [&](const std::string& p) {
         return fs_bridge::run({{"op", "read_file"}, {"path", p}}, settings, *grants);
       }},
      {"bridge read_text_file",
       [&](const std::string& p) {
         return fs_bridge::run({{"op", "read_text_file"}, {"path", p}}, settings, *grants);
       }},
  };
  for (const Case& c : cases) {
    Outcome huge = c.read(dir / "huge.bin");
    EXPECT_FALSE(huge.ok) << c.what;
    EXPECT_EQ(huge.error, too_large + (dir / "huge.bin")) << c.what;
    EXPECT_TRUE(c.read(dir / "small.bin").ok) << c.what;
  }
  EXPECT_EQ(answer_value(call_command("read_file_bytes", {{"path", dir / "small.bin"}})),
            json::parse("[97,98,99]"));
}

TEST(ReadLimits, ReadsFilesThatReportNoSizeOnlyUpToTheLimit) {
  // /proc/kallsyms reports size 0 and yields megabytes; /proc/self/stat a line. Below the own
  // limit of such files, the caller's limit holds.
  auto endless = files::read_whole("/proc/kallsyms", 64 * 1024);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error.code, files::kTooLarge);
  auto line = files::read_whole("/proc/self/stat", 1 << 20);
  ASSERT_TRUE(line.ok()) << line.error.text();
  EXPECT_FALSE(line.value->empty());

  // A regular file exactly at the limit is read; one byte more is refused.
  TempFolder dir;
  write_file(dir / "ten.bin", "0123456789");
  EXPECT_TRUE(files::read_whole(dir / "ten.bin", 10).ok());
  EXPECT_EQ(files::read_whole(dir / "ten.bin", 9).error.code, files::kTooLarge);
}

TEST(ReadLimits, StopsAFileThatReportsNoSizeLongBeforeTheWholeFileLimit) {
  // /proc/self/pagemap reports size 0 and reads on for the whole address space (hundreds of
  // gigabytes): every whole-file read stops at 64 MiB with the layer's own text.
  const std::string pagemap = "/proc/self/pagemap";
  const std::string expected =
      "el archivo no informa su tamaño y pasa de 64 MiB al leerlo; no se lee entero: " + pagemap;
  TempFolder dir;
  Settings settings;
  settings.app_data_dir = dir.path().string();
  auto grants = grants_of(dir.path());
  const std::vector<std::pair<const char*, Outcome>> reads = {
      {"read_file_bytes", call_command("read_file_bytes", {{"path", pagemap}})},
      {"read_file_bytes binary",
       call_command("read_file_bytes", {{"path", pagemap}, {"binary", true}})},
      {"bridge read_file",
       fs_bridge::run({{"op", "read_file"}, {"path", pagemap}}, settings, *grants)},
  };
  for (const auto& [what, outcome] : reads) {
    EXPECT_FALSE(outcome.ok) << what;
    EXPECT_EQ(outcome.error, expected) << what;
  }
}

// The size of this process's address space in bytes.
uint64_t address_space() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

TEST(ReadLimits, AnswersMemoryThatRunsOutWithTheSystemsTextNotTheAllocators) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory and ends the process when an "
                  "allocation fails, so no limit of the address space can be set here";
#else
  // A 512 MiB file (sparse) read in a process whose address space may grow by 128 MiB only: the
  // read cannot allocate its buffer.
  TempFolder dir;
  make_sparse(dir / "big.bin", uint64_t(512) << 20);
  std::optional<std::string> answer = kir_test::in_child_process(
      [] {
        const rlim_t room = rlim_t(address_space() + (uint64_t(128) << 20));
        struct rlimit limit = {room, room};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
      },
      [&] {
        Outcome outcome = call_command("read_file_bytes", {{"path", dir / "big.bin"}});
        return outcome.ok ? std::string("ok") : outcome.error;
      });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer,
            "el comando read_file_bytes no tuvo memoria suficiente: Cannot allocate memory (os "
            "error 12)");
#endif
}

}  // namespace
}  // namespace kir::testing
