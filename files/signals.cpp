#include "files/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <utility>

#include "files/system_calls.h"

namespace fnu {

namespace {

constexpr int kSlots = 16;

// A slot is taken (1), filled, then published (2); the handler reads only
// published slots, so it never sees half a name.
struct Slot {
  std::atomic<int> state{0};
  SignalCleanup::Action action = SignalCleanup::Action::kRemove;
  int dirFd = -1;
  const char* name = nullptr;
};

Slot slots[kSlots];

void WriteError(const char* text) {
  const std::size_t size = std::strlen(text);
  [[maybe_unused]] const ssize_t ignored = sys.write(STDERR_FILENO, text, size);
}

extern "C" void OnEndingSignal(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    if (slot.action == SignalCleanup::Action::kRemove) {
      sys.unlinkat(slot.dirFd, slot.name, 0);
    } else {
      WriteError("The old content of a file being saved is kept in ");
      WriteError(slot.name);
      WriteError("\n");
    }
  }
  // The handler was reset on entry (SA_RESETHAND) and does not block its own
  // signal (SA_NODEFER): raising it again ends the program as it would have.
  ::raise(signal);
}

}  // namespace

void InstallSignalHandlers() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, nullptr);
  }
}

SignalCleanup::SignalCleanup(Action action, int dirFd, std::string name) : name_(std::move(name)) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    slots[i].action = action;
    slots[i].dirFd = dirFd;
    slots[i].name = name_.c_str();
    slots[i].state.store(2, std::memory_order_release);
    slot_ = i;
    return;
  }
}

SignalCleanup::~SignalCleanup() {
  if (slot_ >= 0) slots[slot_].state.store(0, std::memory_order_release);
}

}  // namespace fnu
