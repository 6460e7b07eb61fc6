#include "commands/followed_pass.h"

#include <system_error>
#include <utility>

#include "files/file_error.h"
#include "files/system_calls.h"

namespace fnu {

FollowedPass::FollowedPass(const std::string& sourceName, const std::string& startText,
                           const std::string& incrementText, const NumberingRules& rules,
                           const Progress& progress)
    : progress_(progress) {
  try {
    thread_ = std::thread([=, this] { run(sourceName, startText, incrementText, rules); });
  } catch (const std::system_error&) {
    run(sourceName, startText, incrementText, rules);  // no thread to be had: the pass first
  }
}

FollowedPass::~FollowedPass() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FollowedPass::run(const std::string& sourceName, const std::string& startText,
                       const std::string& incrementText, const NumberingRules& rules) {
  const auto opened = [this](OutputFile& out, int fd) {
    // Without it the preview would be empty, and Yes would save that.
    output_ = Duplicate(fd, "Cannot read", kWorkFileName);
    growth_.follow(out);
  };
  const Progress report = [this](std::uintmax_t done, std::uintmax_t total) {
    return passReport(done, total);
  };
  try {
    result_ = NumberUnpublished(sourceName, startText, incrementText, rules, kDefaultBlockSize,
                                report, opened);
  } catch (...) {
    failure_ = std::current_exception();
  }
  growth_.finish();
}

bool FollowedPass::passReport(std::uintmax_t done, std::uintmax_t total) {
  if (stop_) return false;
  done_ = done;
  total_ = total;
  if (progress_ && !progress_(done, total)) stop_ = true;
  return !stop_;
}

void FollowedPass::readerCheck() {
  // While the pass runs it alone asks the progress, and hears a stop first.
  if (stop_) throw Cancelled();
  if (growth_.finished()) ReportProgress(progress_, done_, total_);
}

bool FollowedPass::waitForOutput() {
  const bool written = growth_.waitPast(0) > 0;
  return written || !failure_;
}

std::size_t FollowedPass::readLines(const TakePiece& take) {
  // The preview is read, joined and handed over through three buffers of
  // this size, all held while the editor holds the whole preview besides.
  // Half the usual block keeps 1.5 MB off the peak; a quarter of it made a
  // renumber about a tenth slower, the editor's thread taking four times as
  // many pieces.
  constexpr std::size_t kPieceSize = std::size_t{1} << 19;
  growth_.waitPast(0);
  if (!output_) return 0;  // no output was opened: nothing to read
  return ReadGrowingFileLines(
      output_.get(), kWorkFileName, growth_, [this] { readerCheck(); }, take, kPieceSize);
}

PassResult FollowedPass::finish() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  PassResult result = std::move(result_.value());
  result_.reset();
  return result;
}

}  // namespace fnu
