#include "numbering/numbering_pass.h"

#include <sys/stat.h>

#include <exception>
#include <optional>

#include "files/replace.h"
#include "numbering/cnc_numbering.h"
#include "numbering/line_numberer.h"

namespace fnu {

PassResult NumberFile(const std::string& sourceName, const std::string& startText,
                      const std::string& incrementText, const NumberingRules& numbering,
                      std::size_t blockSize, const Progress& progress) {
  const bool classic = numbering.classic();
  // Constructed first, as it refuses numbers that cannot be used before any
  // file is opened; the NC rules check theirs the same way.
  std::optional<LineNumberer> numberer;
  if (classic) numberer.emplace(sourceName, startText, incrementText, NumberingRules{});
  InputFile source(sourceName, InputFile::Kind::kRegularOnly);
  const std::uintmax_t sourceSize = source.sizeHint().value_or(0);
  const auto check = [&] { ReportProgress(progress, source.bytesRead(), sourceSize); };

  // Reading the work file itself is safe: the output goes to a new file.
  std::exception_ptr stopped;
  ReplaceRules rules{.replaceEntry = true, .durable = false, .bufferSize = blockSize};
  // The work file is a copy of the program: no more readable than it.
  if (source.identity()) rules.createMode = 0666 & source.permissions();
  rules.copyOfGroup = source.group();
  PassResult result;
  result.source = source.identity();
  // Numbering the work file itself replaces the source: a later save must
  // then expect the file this pass wrote, not the one it read.
  struct stat entry {};
  const bool sourceIsWorkFile = result.source && ::lstat(kWorkFileName, &entry) == 0 &&
                                entry.st_dev == result.source->device &&
                                entry.st_ino == result.source->inode;
  result.work = ReplaceFileWith(
      kWorkFileName,
      [&](OutputFile& work) {
        // The NC rules check every jump before they write a line: a refused
        // run leaves the previous work file as it was.
        if (!classic) {
          NumberProgram(source, sourceName, startText, incrementText, numbering, work);
          check();
          return;
        }
        LineReader lines(source, blockSize);
        try {
          numberer->writeAll(lines, work, progress ? std::function<void()>(check) : nullptr);
          check();
        } catch (const std::exception&) {
          // Nothing read yet: the source cannot be read at all, and the
          // previous work file stays. Otherwise the lines before the stop
          // become the work file, as far as they can be written.
          if (source.bytesRead() == 0) throw;
          stopped = std::current_exception();
        }
      },
      rules);
  if (stopped) std::rethrow_exception(stopped);
  if (source.readWhole()) result.sourceSnapshot = SnapshotOfRead(source);
  struct stat written {};
  if (sourceIsWorkFile && ::fstat(result.work.get(), &written) == 0) {
    result.source = IdentityOf(written);
    result.sourceSnapshot = SnapshotOf(result.work.get(), kWorkFileName);
  }
  return result;
}

}  // namespace fnu
