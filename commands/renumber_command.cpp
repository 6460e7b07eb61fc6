#include "commands/renumber_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "commands/followed_pass.h"
#include "editor/editor_text.h"
#include "files/file_error.h"
#include "files/line_file.h"
#include "files/replace.h"
#include "files/system_calls.h"
#include "numbering/numbering_pass.h"

namespace fnu {

namespace {

std::string WithDefault(const std::string& numberText) {
  return numberText.empty() ? std::string("1") : numberText;
}

// The editor text as the field text it is.
class FieldTextEditor : public PreviewEditor {
 public:
  explicit FieldTextEditor(std::string& text) : text_(text) {}

  void show(std::uintmax_t, const std::function<void(const TakePiece& take)>& read) override {
    std::string shown;
    read([&](std::string_view piece) { shown += piece; });
    std::string replaced = std::exchange(text_, std::move(shown));
    if (!before_) before_ = std::move(replaced);
  }
  void restore() override {
    if (before_) text_ = std::move(*before_);
  }
  void readShownText(const std::function<void(std::string_view shown)>& read) override {
    read(text_);
  }

 private:
  std::string& text_;
  std::optional<std::string> before_;
};

// The preview plus its final CR LF, unless it has no lines: a preview of
// no lines is a program of no lines, not one empty line.
// Replaces only the file that was numbered: an edit made by another program
// while the question was open is not overwritten, not even one written
// through a shared mapping, which changes neither the size nor the times:
// the content must still hash as the pass read it.
void SavePreview(const std::string& name, const PassResult& pass, std::string_view shown,
                 std::size_t lines, const Progress& progress) {
  std::function<std::uint64_t()> expectedHash;
  if (pass.sourceSnapshot) {
    expectedHash = [hash = pass.sourceSnapshot->contentHash] { return hash; };
  }
  ReplaceFileWith(
      name,
      [&](OutputFile& out) {
        WriteInPieces(out, shown, progress);
        if (lines > 0) out.write(kCrLf);
      },
      ReplaceRules{.regularFilesOnly = true,
                   .expected = pass.source,
                   .expectedHash = std::move(expectedHash),
                   .changedReason = std::string(kChangedSinceNumbered)});
}

// The number of decimal digits of `value`.
int Digits(std::uintmax_t value) {
  int digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

// The decimal digits of `count` numbers from `start` on, `increment` apart,
// counted a run of equally long numbers at a time.
std::uintmax_t DigitsOfNumbers(std::uintmax_t start, std::uintmax_t increment,
                               std::uintmax_t count) {
  std::uintmax_t total = 0;
  std::uintmax_t value = start;
  while (count > 0) {
    const int digits = Digits(value);
    std::uintmax_t run = count;
    if (increment > 0 && digits < 19) {
      std::uintmax_t longer = 1;
      for (int i = 0; i < digits; ++i) longer *= 10;
      run = std::min(count, (longer - value + increment - 1) / increment);
    }
    total += run * static_cast<std::uintmax_t>(digits);
    count -= run;
    value += run * increment;
  }
  return total;
}

std::uintmax_t NumberOr(const std::string& text, std::uintmax_t otherwise) {
  try {
    return std::stoull(WithDefault(text));
  } catch (const std::exception&) {
    return otherwise;
  }
}

// The steps once the pass has begun to write: the preview, the question
// and what the answer asks for. `pass` is the pass's result once it ended.
void PreviewAndAnswer(FieldTexts& fields, const AskQuestion& ask, PreviewEditor& editor,
                      FollowedPass& running, std::uintmax_t expected, const Progress& progress,
                      std::optional<PassResult>& pass) {
  std::size_t lines = 0;
  editor.show(expected, [&](const TakePiece& take) { lines = running.readLines(take); });
  pass = running.finish();
  if (ask(kSaveQuestion, fields) == Answer::kYes) {
    editor.readShownText(
        [&](std::string_view shown) { SavePreview(fields.Text2, *pass, shown, lines, progress); });
    // Saved over the work file itself, it already holds these bytes.
    if (pass->sourceIsWorkFile) pass->pending.reset();
  } else {
    InputFile source(fields.Text2, InputFile::Kind::kRegularOnly);
    editor.show(source.sizeHint().value_or(0),
                [&](const TakePiece& take) { ReadFileLines(source, false, take, progress); });
  }
  // Nothing can stop the command any more: the work file gets its name.
  PublishWork(*pass);
}

// A failure still leaves the pass's output as the work file, once the pass
// has ended well; a failure to name it is not the one to report.
void PublishAfterFailure(FollowedPass& running, std::optional<PassResult>& pass) noexcept {
  try {
    if (!pass) pass = running.finish();
    PublishWork(*pass);
  } catch (...) {
  }
}

// Line ends counted in samples spread evenly over a file (or in the whole
// of a small one): the editor's room for a preview of millions of lines is
// faulted in before the pass, so every megabyte it is guessed too large is
// memory held for nothing, and one too small a copy of the whole buffer.
struct LineSample {
  std::uintmax_t bytes = 0;
  std::uintmax_t ends = 0;
  std::uintmax_t bareEnds = 0;  // LFs without a CR before them
  bool endsInLf = false;        // when the file was read whole
};

LineSample SampleLines(int fd, std::uintmax_t size) {
  constexpr std::uintmax_t kSamples = 64;
  constexpr std::size_t kSampleBytes = std::size_t{1} << 12;
  const bool whole = size <= kSamples * kSampleBytes;
  std::string part(whole ? static_cast<std::size_t>(size) : kSampleBytes, '\0');
  LineSample sample;
  for (std::uintmax_t i = 0; i < (whole ? 1 : kSamples); ++i) {
    const std::uintmax_t at = whole ? 0 : i * (size - kSampleBytes) / (kSamples - 1);
    const ssize_t got = sys.pread(fd, part.data(), part.size(), static_cast<off_t>(at));
    if (got <= 0) continue;
    const std::string_view text(part.data(), static_cast<std::size_t>(got));
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', end + 1)) {
      ++sample.ends;
      if (end == 0 || text[end - 1] != '\r') ++sample.bareEnds;
    }
    sample.bytes += text.size();
    if (whole) sample.endsInLf = !text.empty() && text.back() == '\n';
  }
  return sample;
}

}  // namespace

std::uintmax_t GuessPreviewSize(const std::string& fileName, const std::string& startText,
                                const std::string& incrementText) {
  // Only a guess: a call that fails makes it 0, and the pass reports why.
  const FileDescriptor fd(sys.open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
  struct stat status {};
  if (!fd || sys.fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const auto size = static_cast<std::uintmax_t>(status.st_size);
  const LineSample sample = SampleLines(fd.get(), size);
  if (sample.bytes == 0) return 0;
  // A file read whole is counted; otherwise its lines are as long as those
  // of the samples on average.
  const std::uintmax_t lines = sample.bytes == size ? sample.ends + (sample.endsInLf ? 0 : 1)
                                                    : size * sample.ends / sample.bytes + 1;
  const std::uintmax_t bareEnds = sample.ends > 0 ? lines * sample.bareEnds / sample.ends : 0;
  // "N", the number and a blank before each line, and a CR where an LF
  // ends a line alone.
  const std::uintmax_t numbers =
      DigitsOfNumbers(NumberOr(startText, 1), NumberOr(incrementText, 1), lines);
  const std::uintmax_t guess = size + 2 * lines + numbers + bareEnds;
  return guess + guess / 64;
}

void RenumberFile(FieldTexts& fields, const AskQuestion& ask, const NumberingRules& rules,
                  const Progress& progress) {
  FieldTextEditor editor(fields.Text1);
  RenumberFile(fields, ask, editor, rules, progress);
}

void RenumberFile(FieldTexts& fields, const AskQuestion& ask, PreviewEditor& editor,
                  const NumberingRules& rules, const Progress& progress) {
  std::string startText = WithDefault(fields.Text3);
  std::string incrementText = WithDefault(fields.Text4);
  const std::uintmax_t expected = GuessPreviewSize(fields.Text2, startText, incrementText);
  // The preview is read from this pass's own output, not by name: another
  // window in the same folder may replace the work file at any time.
  FollowedPass running(fields.Text2, startText, incrementText, rules, progress);
  if (!running.waitForOutput()) running.finish();  // refused: nothing shown, nothing changed

  const std::string before3 = std::exchange(fields.Text3, std::move(startText));
  const std::string before4 = std::exchange(fields.Text4, std::move(incrementText));
  const auto putBack = [&] {
    editor.restore();
    fields.Text3 = before3;
    fields.Text4 = before4;
  };
  std::optional<PassResult> pass;
  try {
    PreviewAndAnswer(fields, ask, editor, running, expected, progress, pass);
  } catch (const Cancelled&) {
    running.stop();
    putBack();
    throw;
  } catch (...) {
    putBack();
    PublishAfterFailure(running, pass);
    throw;
  }
}

}  // namespace fnu
