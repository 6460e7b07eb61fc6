#include "window/long_replace.h"

#include <QThread>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "window/editor_field.h"
#include "window/held_keys.h"

namespace fnu {

namespace {

// The progress bar's steps: finding the matches takes the first quarter.
constexpr std::uintmax_t kSteps = 1000;
constexpr std::uintmax_t kFinding = kSteps / 4;

// Room beyond the grown text, as the editor keeps when it loads.
constexpr unsigned long kSlack = 1UL << 16;

// Where the editor's selection and view were, to be put back where the same
// text stands once the matches around them changed length.
struct View {
  long anchor;
  long caret;
  long firstLine;
};

View ViewOf(EditorField* editor) {
  return {editor->SendScintilla(QsciScintilla::SCI_GETANCHOR),
          editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
          editor->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE)};
}

void Restore(EditorField* editor, const View& view) {
  editor->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(view.anchor),
                        view.caret);
  editor->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE,
                        static_cast<unsigned long>(view.firstLine));
}

// Keeps the program's own change out of the editor's Undo history, which
// records the whole Replace All as one step of its own.
class Unrecorded {
 public:
  explicit Unrecorded(EditorField* editor) : editor_(editor) {
    editor_->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
  }
  ~Unrecorded() { editor_->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL); }
  Unrecorded(const Unrecorded&) = delete;
  Unrecorded& operator=(const Unrecorded&) = delete;

 private:
  EditorField* editor_;
};

}  // namespace

LongReplace::LongReplace(EditorField* editor, BackgroundWork* work, HeldKeys* held, Run run,
                         std::size_t piece)
    : QObject(editor),
      editor_(editor),
      work_(work),
      held_(held),
      run_(std::move(run)),
      piece_(std::max<std::size_t>(piece, 1)) {
  watchUndo();
}

void LongReplace::watchUndo() {
  // The editor tells of a step of ours in its history only when asked to.
  const long mask = editor_->SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK);
  editor_->SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK,
                         static_cast<unsigned long>(mask | QsciScintilla::SC_MOD_CONTAINER));
  connect(editor_, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int, int type, const char*, int, int, int, int, int, int token, int) {
            if (!(type & QsciScintilla::SC_MOD_CONTAINER) || quiet_) return;
            const auto found = done_.find(token);
            if (found == done_.end()) return;
            // The editor cannot change its text while it tells of the
            // step: the text follows at once, and until it has, what the
            // user types (another Ctrl+Z among it) waits.
            held_->hold();
            editor_->SendScintilla(QsciScintilla::SCI_SETREADONLY, 1UL);
            const bool forward = (type & QsciScintilla::SC_PERFORMED_REDO) != 0;
            QMetaObject::invokeMethod(
                this, [this, matches = found->second, forward] { replay(matches, forward); },
                Qt::QueuedConnection);
          });
}

std::optional<std::size_t> LongReplace::replaceAll(std::string_view what, std::string_view with,
                                                   bool matchCase) {
  if (what.empty()) return 0;
  auto matches = std::make_shared<MatchList>();
  const bool done = run_(tr("replace all"), tr("Replacing..."), [&](const Progress& progress) {
    BufferHold hold;
    work_->onWindowThread([&] { hold = editor_->holdBytes(); }, BackgroundWork::Box::kKeep);
    const Progress finding = [&](std::uintmax_t done, std::uintmax_t total) {
      return progress(total == 0 ? 0 : done * kFinding / total, kSteps);
    };
    *matches = FindMatches(hold.text(), what, with, matchCase, finding);
    hold.reset();
    if (matches->size() == 0) return;
    rewriteAll(
        *matches, true, progress, kFinding,
        [this, matches] {
          done_[++lastToken_] = matches;
          editor_->SendScintilla(QsciScintilla::SCI_ADDUNDOACTION,
                                 static_cast<unsigned long>(lastToken_), 0L);
        },
        [] {});
  });
  if (!done) return std::nullopt;
  return matches->size();
}

void LongReplace::replay(const std::shared_ptr<const MatchList>& matches, bool forward) {
  const auto stepBack = [this, forward] {
    // The text is as before the Undo (or Redo): so must the history be.
    quiet_ = true;
    editor_->changeInPlace([this, forward] {
      editor_->SendScintilla(forward ? QsciScintilla::SCI_UNDO : QsciScintilla::SCI_REDO);
    });
    quiet_ = false;
  };
  const bool ran = run_(forward ? tr("redo the replacement") : tr("undo the replacement"),
                        forward ? tr("Replacing again...") : tr("Taking back the replacement..."),
                        [&](const Progress& progress) {
                          rewriteAll(
                              *matches, forward, progress, 0, [] {}, stepBack);
                        });
  (void)ran;
  // Also when nothing could run: the keys held since the editor told of
  // the step go where they were typed.
  held_->release();
}

void LongReplace::rewriteAll(const MatchList& matches, bool forward, const Progress& progress,
                             std::uintmax_t from, const std::function<void()>& finish,
                             const std::function<void()>& stepBack) {
  View view{};
  std::size_t applied = 0;
  try {
    work_->onWindowThread(
        [&] {
          view = ViewOf(editor_);
          if (forward) makeRoom(matches);
        },
        BackgroundWork::Box::kKeep);
    rewritePieces(matches, forward, applied, progress, from);
    // Before the held keys are typed: they go where the caret was.
    work_->onWindowThread(
        [&] {
          Restore(editor_, {movedPosition(matches, view.anchor, forward),
                            movedPosition(matches, view.caret, forward), view.firstLine});
          finish();
        },
        BackgroundWork::Box::kKeep);
  } catch (...) {
    // Piece by piece from the start again, the other way: each piece then
    // stands where RangeOfPiece expects it.
    work_->onWindowThread(
        [&] {
          for (std::size_t first = 0; first < applied; first += piece_) {
            rewrite(matches, first, std::min(applied, first + piece_), !forward);
          }
          Restore(editor_, view);
          stepBack();
        },
        BackgroundWork::Box::kKeep);
    throw;
  }
}

void LongReplace::rewritePieces(const MatchList& matches, bool forward, std::size_t& applied,
                                const Progress& progress, std::uintmax_t from) {
  const std::size_t count = matches.size();
  while (applied < count) {
    const std::size_t last = std::min(count, applied + piece_);
    work_->onWindowThread([&] { rewrite(matches, applied, last, forward); },
                          BackgroundWork::Box::kKeep);
    applied = last;
    ReportProgress(progress, from + (kSteps - from) * applied / count, kSteps);
  }
}

void LongReplace::makeRoom(const MatchList& matches) {
  // Room for the grown text at once: growing a piece at a time would copy
  // the whole buffer again and again.
  if (matches.growth() <= 0) return;
  const auto length =
      static_cast<unsigned long>(editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
  const auto growth = static_cast<unsigned long>(matches.growth()) * matches.size();
  editor_->changeInPlace(
      [&] { editor_->SendScintilla(QsciScintilla::SCI_ALLOCATE, length + growth + kSlack); });
}

void LongReplace::rewrite(const MatchList& matches, std::size_t first, std::size_t last,
                          bool forward) {
  // Reading the piece in place moves the buffer's gap to it: a change too,
  // for those who read the buffer on other threads.
  editor_->changeInPlace([&] {
    const PieceRange range = RangeOfPiece(matches, first, last, forward);
    const auto begin = static_cast<unsigned long>(range.begin);
    const auto length = static_cast<long>(range.length);
    const auto* bytes = reinterpret_cast<const char*>(
        editor_->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, begin, length));
    std::string piece;
    if (!bytes || !RewritePiece(matches, first, last, forward,
                                std::string_view(bytes, static_cast<std::size_t>(length)), piece)) {
      throw std::logic_error("the text changed under a replacement");
    }
    const Unrecorded unrecorded(editor_);
    editor_->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, begin, begin + length);
    editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET,
                           static_cast<unsigned long>(piece.size()), piece.data());
    if (editor_->SendScintilla(QsciScintilla::SCI_GETSTATUS) == QsciScintilla::SC_STATUS_BADALLOC) {
      editor_->SendScintilla(QsciScintilla::SCI_SETSTATUS,
                             static_cast<unsigned long>(QsciScintilla::SC_STATUS_OK));
      throw std::bad_alloc();
    }
  });
}

long LongReplace::movedPosition(const MatchList& matches, long position, bool forward) const {
  // Where match i stands, and how long it is, in the text before the change.
  const std::int64_t growth = matches.growth();
  const auto start = [&](std::size_t i) {
    return static_cast<std::int64_t>(matches.at[i]) +
           (forward ? 0 : static_cast<std::int64_t>(i) * growth);
  };
  const auto size = static_cast<std::int64_t>(forward ? matches.what.size() : matches.with.size());
  // The matches that end at or before the position move it.
  std::size_t low = 0;
  std::size_t high = matches.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (start(middle) + size <= position) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const std::int64_t shift = static_cast<std::int64_t>(low) * (forward ? growth : -growth);
  // Inside a match: at its start.
  if (low < matches.size() && start(low) < position) return static_cast<long>(start(low) + shift);
  return static_cast<long>(position + shift);
}

}  // namespace fnu
