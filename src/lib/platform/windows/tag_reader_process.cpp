// The host's side of the tag reader on Windows (core/tag_reader_process.hpp): the reader is
// started suspended in a job that limits its memory, kills it with the job and lets no crash
// dialog wait on the user; its standard input and output are the client end of a named pipe of
// its own, the only handle it inherits. Each song's handle is duplicated into the reader and its
// value sent before the request; every wait is an overlapped read with the time that is left.
#include "core/tag_reader_process.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace kir::tag_reader {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string out(size_t(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

void close_quietly(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

DWORD left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : DWORD(std::min<int64_t>(left.count(), INFINITE - 1));
}

// One overlapped read or write of the pipe, waited for until the deadline; a transfer still
// running then is cancelled. `moved` counts the bytes that went through, a cancelled transfer's
// included.
Exchange transfer(HANDLE pipe, HANDLE event, bool write, char* data, DWORD count,
                  Clock::time_point deadline, DWORD& moved) {
  moved = 0;
  while (count > 0) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ::ResetEvent(event);
    DWORD done = 0;
    const BOOL started = write ? ::WriteFile(pipe, data, count, nullptr, &overlapped)
                               : ::ReadFile(pipe, data, count, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return Exchange::ended;
    if (::WaitForSingleObject(event, left_ms(deadline)) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &overlapped);
      ::GetOverlappedResult(pipe, &overlapped, &done, TRUE);
      moved += done;
      return Exchange::timed_out;
    }
    if (!::GetOverlappedResult(pipe, &overlapped, &done, FALSE) || done == 0) {
      return Exchange::ended;  // a broken pipe: the reader is gone
    }
    data += done;
    count -= done;
    moved += done;
  }
  return Exchange::answered;
}

void put_number(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

struct Process::State {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE pipe = nullptr;   // the host's end, overlapped
  HANDLE event = nullptr;  // signals the end of each transfer
  int error = 0;
  std::string received;  // bytes read from the reader and not yet taken as an answer
};

Process::Process(const std::string& program) : state_(std::make_unique<State>()) {
  static std::atomic<unsigned> count{0};
  wchar_t name[128];
  std::swprintf(name, 128, L"\\\\.\\pipe\\kir-tag-reader-%lu-%u-%llu",
                static_cast<unsigned long>(::GetCurrentProcessId()), count.fetch_add(1),
                static_cast<unsigned long long>(::GetTickCount64()));
  State& s = *state_;
  const auto fail = [&s] {
    s.error = int(::GetLastError());
    close_quietly(s.pipe);
    close_quietly(s.event);
    close_quietly(s.job);
  };
  s.pipe = ::CreateNamedPipeW(
      name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16,
      1 << 16, 0, nullptr);
  s.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (s.pipe == INVALID_HANDLE_VALUE || s.event == nullptr) {
    fail();
    return;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE client =
      ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    fail();
    return;
  }

  // The memory limit, the end of the reader with the job, and no crash dialog.
  s.job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.ProcessMemoryLimit = SIZE_T(kMemoryLimit);
  if (s.job == nullptr || !::SetInformationJobObject(s.job, JobObjectExtendedLimitInformation,
                                                     &limits, sizeof limits)) {
    ::CloseHandle(client);
    fail();
    return;
  }

  // Only the pipe's client end is inherited, whatever other handles are inheritable.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  HANDLE inherit[] = {client};
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                   sizeof inherit, nullptr, nullptr)) {
    ::CloseHandle(client);
    fail();
    return;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = client;
  startup.StartupInfo.hStdOutput = client;
  startup.StartupInfo.hStdError = nullptr;
  startup.lpAttributeList = list;
  const std::wstring path = wide(program);
  std::wstring command = L"\"" + path + L"\"";
  PROCESS_INFORMATION started{};
  const BOOL created =
      ::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &startup.StartupInfo, &started);
  const DWORD create_error = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  ::CloseHandle(client);
  if (!created) {
    ::SetLastError(create_error);
    fail();
    return;
  }
  if (!::AssignProcessToJobObject(s.job, started.hProcess)) {
    const DWORD assign_error = ::GetLastError();
    ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    ::SetLastError(assign_error);
    fail();
    return;
  }
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  s.process = started.hProcess;
}

Process::~Process() {
  end();
}

int Process::error() const {
  return state_->error;
}

bool Process::send(intptr_t handle, std::string_view request) {
  State& s = *state_;
  if (s.process == nullptr) return false;
  // The song's handle, as the reader will know it; it closes it after the song (or it goes with
  // the reader).
  HANDLE theirs = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle), s.process,
                         &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  std::string message;
  put_number(message, 8 + request.size(), 4);
  put_number(message, uint64_t(reinterpret_cast<uintptr_t>(theirs)), 8);
  message += request;
  // A few requests are far below what the pipe buffers: the write ends at once.
  DWORD moved = 0;
  return transfer(s.pipe, s.event, true, message.data(), DWORD(message.size()),
                  Clock::now() + std::chrono::seconds(5), moved) == Exchange::answered;
}

std::optional<std::chrono::nanoseconds> Process::work_time() const {
  if (state_->process == nullptr) return std::nullopt;
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(state_->process, &created, &exited, &kernel, &user)) return std::nullopt;
  const auto ticks = [](const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // FILETIME counts in steps of 100 ns.
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

Exchange Process::receive(Clock::time_point deadline, size_t max_answer, std::string& answer) {
  answer.clear();
  State& s = *state_;
  if (s.process == nullptr) return Exchange::ended;
  // Reads until `received` holds `want` bytes; what came before a deadline stays for the next
  // call, so that a caller may wait in short steps.
  std::string& received = s.received;
  const auto fill = [&](size_t want) {
    while (received.size() < want) {
      const size_t have = received.size();
      received.resize(want);
      DWORD moved = 0;
      const Exchange done = transfer(s.pipe, s.event, false, received.data() + have,
                                     DWORD(want - have), deadline, moved);
      received.resize(have + moved);
      if (done != Exchange::answered) return done;
    }
    return Exchange::answered;
  };
  Exchange done = fill(4);
  if (done != Exchange::answered) return done;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(received[size_t(i)])) << (8 * i);
  if (length > max_answer) return Exchange::too_large;
  done = fill(4 + size_t(length));
  if (done != Exchange::answered) return done;
  answer.assign(received, 4, length);
  received.clear();
  return Exchange::answered;
}

std::string Process::end() {
  State& s = *state_;
  std::string how;
  if (s.process != nullptr) {
    DWORD code = 0;
    if (::GetExitCodeProcess(s.process, &code) && code == STILL_ACTIVE) {
      ::TerminateProcess(s.process, 1);
      ::WaitForSingleObject(s.process, 5000);
    } else {
      char text[32];
      std::snprintf(text, sizeof text, code >= 0x80000000u ? "0x%08lX" : "%lu",
                    static_cast<unsigned long>(code));
      how = std::string("el código ") + text;
    }
    close_quietly(s.process);
  }
  close_quietly(s.pipe);
  close_quietly(s.event);
  close_quietly(s.job);  // kills whatever of the job still runs
  return how;
}

std::string program_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return kProgramName;
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::wstring executable(buffer.begin(), buffer.end());
  const std::wstring folder = executable.substr(0, executable.find_last_of(L"\\/") + 1);
  return narrow(folder) + kProgramName;
}

}  // namespace kir::tag_reader
