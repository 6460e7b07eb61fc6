#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "files/file_error.h"
#include "files/growing_output.h"
#include "files/new_file.h"
#include "files/system_calls.h"
#include "numbering/nc_check.h"
#include "numbering/nc_check_reader.h"

namespace fnu {

namespace {

// Whether copy_file_range failed with `error` because it cannot copy
// between these two files, rather than because the writing failed.
bool CannotCopyHere(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS ||
         error == EBADF || error == ETXTBSY || error == EPERM || error == EISDIR;
}

// Copies what it can of `from` from `at` on into a regular file `out` inside
// the kernel, sparing a copy through this process; stops where the system
// cannot (another file system, a target opened to append, a full disk),
// leaving the rest, and any failure to report, to plain writes.
off_t CopyInKernel(int from, OutputFile& out) {
  struct stat target {};
  if (sys.fstat(out.fd(), &target) != 0)
    throw FileError("Cannot write", out.shownName(), "", errno);
  if (!S_ISREG(target.st_mode)) return 0;
  out.flush();
  off_t at = 0;
  for (;;) {
    const ssize_t copied =
        sys.copy_file_range(from, &at, out.fd(), nullptr, kDefaultBlockSize * 16, 0);
    if (copied > 0) {
      out.countWrittenPast(static_cast<std::uintmax_t>(copied));
      continue;
    }
    if (copied == 0 || CannotCopyHere(errno)) return at;
    if (errno != EINTR) throw FileError("Cannot write", out.shownName(), "", errno);
  }
}

// Copies the whole of `from`, read from its start, to `out`.
void CopyFrom(int from, const std::string& fromName, OutputFile& out) {
  std::string block(kDefaultBlockSize, '\0');
  for (off_t at = CopyInKernel(from, out);;) {
    const ssize_t got = sys.pread(from, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("Cannot read", fromName, "", ReasonText(errno));
    if (got == 0) return;
    out.write(std::string_view(block.data(), static_cast<std::size_t>(got)));
    at += got;
  }
}

// Runs the comparison on its own thread while the caller writes; when the
// system gives no thread, on the caller's once the writing is done.
class ComparisonThread {
 public:
  ComparisonThread(check::TextLines& original, check::TextLines& numbered,
                   const CheckOptions& options, const check::QuietLines* quiet)
      : compare_([&, options, quiet] {
          try {
            difference_ = check::CompareLines(original, numbered, options, quiet);
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {
    try {
      thread_ = std::thread(compare_);
    } catch (const std::system_error&) {
      // Compared afterwards: slower, and the same.
    }
  }
  ~ComparisonThread() {
    if (thread_.joinable()) thread_.join();
  }
  std::optional<CheckDifference> result() {
    if (thread_.joinable()) {
      thread_.join();
    } else {
      compare_();
    }
    if (failure_) std::rethrow_exception(failure_);
    return difference_;
  }

 private:
  std::optional<CheckDifference> difference_;
  std::exception_ptr failure_;
  std::function<void()> compare_;
  std::thread thread_;
};

CheckOptions OptionsOf(const NumberingRules& rules) {
  CheckOptions options;
  options.machine = rules.machine;
  options.dialect = rules.dialect;
  options.largest = rules.max;
  return options;
}

}  // namespace

FileDescriptor OpenTwiceReadable(const std::string& name) {
  FileDescriptor fd(sys.open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0));
  if (!fd) throw FileError("Cannot open", name, " for reading", errno);
  struct stat status {};
  if (sys.fstat(fd.get(), &status) != 0) throw FileError("Cannot read", name, "", errno);
  if (S_ISREG(status.st_mode)) return fd;
  InputFile input(std::move(fd), name);
  return SpoolToUnnamedFile(input);
}

ChangeReport CompareNumberedWithFile(const std::string& originalName, std::string_view numbered,
                                     const CheckOptions& options) {
  const FileDescriptor fd(
      sys.open(originalName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
  if (!fd) throw FileError("Cannot open", originalName, " for reading", errno);
  struct stat status {};
  if (sys.fstat(fd.get(), &status) != 0) throw FileError("Cannot read", originalName, "", errno);
  if (!S_ISREG(status.st_mode)) {
    throw FileError("Cannot open", originalName, " for reading", "it is not a regular file");
  }
  return CompareNumbered(fd.get(), originalName, numbered, options);
}

std::optional<CheckDifference> CheckNumberedFiles(int originalFd, const std::string& originalName,
                                                  int numberedFd, const std::string& numberedName,
                                                  const CheckOptions& options) {
  check::TextLines original(originalFd, originalName);
  check::TextLines numbered(numberedFd, numberedName);
  return check::CompareLines(original, numbered, options);
}

std::optional<CheckDifference> CheckNumberedFiles(const std::string& originalName,
                                                  const std::string& numberedName,
                                                  const CheckOptions& options) {
  const FileDescriptor original = OpenTwiceReadable(originalName);
  const FileDescriptor numbered = OpenTwiceReadable(numberedName);
  return CheckNumberedFiles(original.get(), originalName, numbered.get(), numberedName, options);
}

void check::WriteChecked(check::TextLines& original, const std::string& sourceName,
                         const NumberingRules& rules, OutputFile& out,
                         const std::function<void(OutputFile&)>& produce, const QuietLines* quiet) {
  const std::string spoolName = "the numbered text of " + sourceName;
  const FileDescriptor spool = UnnamedTemporaryFile();
  // The comparison keeps pace with the writing on a thread of its own
  // instead of reading it all again afterwards.
  GrowingOutput growing;
  const ByteSource source{[&](char* data, std::size_t size, std::uintmax_t at) {
                            return growing.readAt(spool.get(), spoolName, data, size, at);
                          },
                          spoolName};
  check::TextLines written(source);
  std::optional<CheckDifference> difference;
  {
    ComparisonThread comparison(original, written, OptionsOf(rules), quiet);
    try {
      OutputFile numbered(Duplicate(spool.get(), "Cannot write", spoolName), spoolName);
      growing.follow(numbered);
      produce(numbered);
      numbered.close();
    } catch (...) {
      // The comparison then meets an early end; its word no longer counts.
      growing.finish();
      throw;
    }
    growing.finish();
    difference = comparison.result();
  }
  if (difference) {
    throw FileError("Cannot number", sourceName, "",
                    "the numbered text is not the program with only its block numbers changed (" +
                        difference->message() +
                        "); this is a bug of the numbering, and nothing was written");
  }
  CopyFrom(spool.get(), spoolName, out);
}

void WriteChecked(std::string_view original, const std::string& sourceName,
                  const NumberingRules& rules, OutputFile& out,
                  const std::function<void(OutputFile&)>& produce) {
  check::TextLines lines(original);
  check::WriteChecked(lines, sourceName, rules, out, produce);
}

void WriteChecked(const ByteSource& original, const std::string& sourceName,
                  const NumberingRules& rules, OutputFile& out,
                  const std::function<void(OutputFile&)>& produce,
                  const CheckHeadStart* headStart) {
  check::TextLines lines(original);
  check::WriteChecked(lines, sourceName, rules, out, produce,
                      headStart != nullptr ? &headStart->quietLines() : nullptr);
}

CheckHeadStart::CheckHeadStart(const ByteSource& original, Dialect dialect)
    : quiet_(std::make_unique<check::QuietLines>(original, dialect)) {}

CheckHeadStart::~CheckHeadStart() = default;

}  // namespace fnu
