/*
 * Keeps one open file in which a signal handler leaves the number of a caught signal for a later
 * process to read. Arm publishes the descriptor in gNoteFd before it installs the handlers, so the
 * handler finds the file already open. The number sits at offset 0 and the stage at a fixed offset
 * behind it, so either can be written, or be absent, without the other.
 */
#include "platform/FatalSignalNote.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>

namespace quill::platform {

namespace {

struct Caught {
  int signal;
  const char* name;
};
constexpr std::array<Caught, 6> kCaught{{{SIGSEGV, "SIGSEGV"},
                                         {SIGBUS, "SIGBUS"},
                                         {SIGFPE, "SIGFPE"},
                                         {SIGILL, "SIGILL"},
                                         {SIGABRT, "SIGABRT"},
                                         {SIGSYS, "SIGSYS"}}};

std::atomic<int> gNoteFd{-1};
// Where the stage starts in the note: after the signal's line.
constexpr off_t kStageOffset = 32;
constexpr size_t kMaxStage = 64;
std::array<struct sigaction, kCaught.size()> gEarlier{};
bool gInstalled = false;
std::filesystem::path gFile;

// Room for the handler on an overflowed stack.
alignas(16) std::array<char, 64 * 1024> gAlternateStack;

void OnFatalSignal(int signal) {
  // 1. The number, as decimal text at the start of the note, flushed.
  if (const int fd = gNoteFd.load(); fd >= 0) {
    char text[16];
    size_t length = 0;
    char digits[12];
    size_t count = 0;
    // Digits come out last first and are reversed below: 31 gives '1', then '3', and the note gets
    // "31" and a newline. The count == 0 test makes zero yield a digit too.
    for (unsigned value = static_cast<unsigned>(signal); count == 0 || value > 0; value /= 10) {
      digits[count++] = static_cast<char>('0' + value % 10);
    }
    while (count > 0) text[length++] = digits[--count];
    text[length++] = '\n';
    if (::pwrite(fd, text, length, 0) > 0) ::fsync(fd);
  }
  // 2. The course the signal had before: raised again, it is delivered once this handler returns.
  for (size_t i = 0; i < kCaught.size(); ++i) {
    // Must come before the raise: with this handler still in place, the signal would come back
    // here without end.
    if (kCaught[i].signal == signal) ::sigaction(signal, &gEarlier[i], nullptr);
  }
  ::raise(signal);
}

void UseAlternateStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;  // one is set
  stack_t alternate{};
  alternate.ss_sp = gAlternateStack.data();
  alternate.ss_size = gAlternateStack.size();
  ::sigaltstack(&alternate, nullptr);
}

}  // namespace

bool FatalSignalNote::Arm(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const int earlier = gNoteFd.exchange(fd);
  if (earlier >= 0) {
    ::close(earlier);
    if (gFile != file) ::unlink(gFile.c_str());
  }
  gFile = file;
  // Installing again would record OnFatalSignal itself in gEarlier, and the handler would then
  // pass the signal back to itself.
  if (gInstalled) return true;
  UseAlternateStack();
  struct sigaction action{};
  action.sa_handler = &OnFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i].signal, &action, &gEarlier[i]);
  gInstalled = true;
  return true;
}

void FatalSignalNote::Disarm() {
  // Cleared first, so a signal caught from here on finds no descriptor instead of one about to be
  // closed.
  const int fd = gNoteFd.exchange(-1);
  if (gInstalled) {
    for (size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i].signal, &gEarlier[i], nullptr);
    gInstalled = false;
  }
  if (fd >= 0) {
    ::close(fd);
    ::unlink(gFile.c_str());
  }
  gFile.clear();
}

std::optional<int> FatalSignalNote::Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  int signal = 0;
  // A note with only a stage begins with the zero bytes of the gap, which do not parse as a
  // number.
  if (!(in >> signal) || signal <= 0) return std::nullopt;
  return signal;
}

void FatalSignalNote::NoteStage(const std::string& stage) {
  const int fd = gNoteFd.load();
  if (fd < 0 || stage.empty() || stage.size() >= kMaxStage || stage.find('\n') != std::string::npos) return;
  // The newline ends the stage even over a longer earlier one: "up" written over "loading" leaves
  // "ding" on the next line, and ReadStage returns "up".
  const std::string line = stage + "\n";
  (void)!::pwrite(fd, line.data(), line.size(), kStageOffset);
}

std::optional<std::string> FatalSignalNote::ReadStage(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.seekg(kStageOffset)) return std::nullopt;
  std::string stage;
  if (!std::getline(in, stage) || stage.empty() || stage.size() >= kMaxStage) return std::nullopt;
  return stage;
}

std::string FatalSignalNote::Describe(int signal) {
  std::string text = "signal " + std::to_string(signal);
  for (const Caught& caught : kCaught) {
    if (caught.signal == signal) text += std::string(", ") + caught.name;
  }
  return text;
}

}  // namespace quill::platform
