#pragma once

#include <string>

namespace fnu {

// For a program's main, once: a write past `ulimit -f` then fails with
// "File too large" instead of killing the program, and SIGTERM, SIGINT or
// SIGHUP first remove the temporary files of any save in progress, and tell
// where a backup is kept, then end the program as those signals do. A signal
// the program was started with ignored (nohup) stays ignored.
void InstallSignalHandlers();

// Files to act on should the program be ended by one of those signals. Each
// registration lasts as long as its object. Async-signal-safe on the handler's
// side: a fixed table of slots, each pointing to a name this object keeps, so
// that a name of any length fits; no allocation in the handler.
class SignalCleanup {
 public:
  enum class Action { kRemove, kTellKept };

  // kRemove: unlink `name` in folder `dirFd`. kTellKept: the file at `name`
  // (a full path) holds a user's old content and must stay; the handler says
  // so on standard error.
  SignalCleanup(Action action, int dirFd, std::string name);
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
  ~SignalCleanup();

 private:
  std::string name_;
  int slot_ = -1;
};

}  // namespace fnu
