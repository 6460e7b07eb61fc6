#include "window/engine.h"

#include <sys/stat.h>

#include "commands/file_commands.h"
#include "commands/renumber_command.h"
#include "files/recovery.h"
#include "files/recovery_state.h"
#include "files/snapshot.h"
#include "window/background_work.h"
#include "window/cursors.h"
#include "window/editor_field.h"
#include "window/editor_preview.h"
#include "window/piece_feeder.h"

namespace fnu {

namespace {

// Puts the caret on `line` (from 0) and that line at the top of the field:
// what was just loaded shows from its start.
void ShowFrom(EditorField* editor, int line) {
  editor->goToLine(line + 1);
  editor->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE,
                        editor->SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, line));
}

// The renumber's view of the editor: the core asks for a preview editor,
// and the window's preview works on the editor field.
class PreviewInEditor : public PreviewEditor {
 public:
  explicit PreviewInEditor(EditorPreview& preview) : preview_(preview) {}

  void show(std::uintmax_t expected,
            const std::function<void(const TakePiece& take)>& read) override {
    preview_.show(expected, read);
  }
  void restore() override { preview_.restore(); }
  void readShownText(const std::function<void(std::string_view shown)>& read) override {
    preview_.readShownText(read);
  }

 private:
  EditorPreview& preview_;
};

}  // namespace

// The file this window last loaded, renumbered or saved, as it was then, so
// that a save can ask before it replaces changes another program made.
class Engine::SeenFile {
 public:
  void remember(const std::string& name, const FileSnapshot& snapshot) {
    seen_ = Seen{name, snapshot};
  }
  // Takes the file's snapshot from disk, as it is right after this window
  // wrote or read it; forgets the file when it cannot be read.
  void rememberOnDisk(const std::string& name);
  void forget() { seen_.reset(); }

  // Whether `name` leads to the remembered file (by its name, or by its
  // device and inode under another name) and that file now holds other
  // bytes. A file never seen, or gone since, is not "changed". Reads the
  // whole file.
  bool changedOnDisk(const std::string& name) const;

 private:
  struct Seen {
    std::string name;
    FileSnapshot snapshot;
  };
  std::optional<Seen> seen_;
};

void Engine::SeenFile::rememberOnDisk(const std::string& name) {
  try {
    remember(name, TakeSnapshot(name));
  } catch (const std::exception&) {
    // A file this window may write but not read (write-only) cannot be
    // compared later; it is saved as any file never loaded.
    forget();
  }
}

bool Engine::SeenFile::changedOnDisk(const std::string& name) const {
  if (!seen_) return false;
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return false;
  const bool sameFile = name == seen_->name || (status.st_dev == seen_->snapshot.identity.device &&
                                                status.st_ino == seen_->snapshot.identity.inode);
  return sameFile && CompareWithDisk(name, seen_->snapshot) == DiskState::kChanged;
}

Engine::Engine(EditorField* text1, QLineEdit* text2, QLineEdit* text3, QLineEdit* text4,
               ProgramView* program, QWidget* window)
    : QObject(window),
      text1_(text1),
      text2_(text2),
      text3_(text3),
      text4_(text4),
      program_(program),
      window_(window),
      work_(new BackgroundWork(window)),
      seen_(std::make_unique<SeenFile>()) {}

Engine::~Engine() = default;

bool Engine::busy() const { return work_->busy(); }

void Engine::cancel() { work_->cancel(); }

Engine::Outcome Engine::checkRecovery() {
  const QString file = shownFile();
  return runCommand(
      tr("look for an interrupted save of %1").arg(file), tr("Checking %1...").arg(file), true,
      [](FieldTexts&, const Progress&) {}, EditorText::kKeptByEditor);
}

Engine::Outcome Engine::renumber(const NumberingRules& rules) {
  const QString file = shownFile();
  return runCommand(
      tr("renumber %1").arg(file), tr("Renumbering %1...").arg(file), true,
      [this, &rules](FieldTexts& fields, const Progress& progress) {
        renumberOnThread(fields, rules, progress);
      },
      EditorText::kKeptByEditor);
}

void Engine::renumberOnThread(FieldTexts& fields, const NumberingRules& rules,
                              const Progress& progress) {
  const auto ask = [this, &rules](const Question& question, const FieldTexts& shown) {
    Answer answer = Answer::kNo;
    work_->onWindowThread([&] { answer = askRenumber(question, shown, rules); });
    return answer;
  };
  EditorPreview preview(text1_, work_);
  // The preview's buffer is faulted in while the pass runs.
  preview.prepare(GuessPreviewSize(fields.Text2, fields.Text3, fields.Text4));
  PreviewInEditor editor(preview);
  RenumberFile(fields, ask, editor, rules, progress);
  preview.commit();
  // Saved or not, the file on disk is what the editor shows now.
  seen_->rememberOnDisk(fields.Text2);
}

Engine::Outcome Engine::loadFile() {
  const QString file = shownFile();
  return runCommand(
      tr("load %1").arg(file), tr("Loading %1...").arg(file), true,
      [this](FieldTexts& fields, const Progress& progress) { loadInPieces(fields, progress); },
      EditorText::kKeptByEditor);
}

Engine::Outcome Engine::saveFile() {
  const QString file = shownFile();
  return runCommand(
      tr("save %1").arg(file), tr("Saving %1...").arg(file), true,
      [this](FieldTexts& fields, const Progress& progress) {
        confirmReplacingChanges(fields.Text2);
        SaveFile(fields, progress);
        seen_->rememberOnDisk(fields.Text2);
      },
      EditorText::kInFields);
}

Engine::Outcome Engine::resetFields() {
  // The editor is emptied in place: a copy of its text (it may hold
  // millions of lines) would only be thrown away.
  return runCommand(
      tr("reset the fields"), tr("Emptying the fields..."), false,
      [this](FieldTexts& fields, const Progress&) {
        ResetFields(fields);
        work_->onWindowThread([&] { text1_->setBytes(fields.Text1); }, BackgroundWork::Box::kKeep);
      },
      EditorText::kKeptByEditor);
}

void Engine::loadInPieces(FieldTexts& fields, const Progress& progress) {
  struct stat status {};
  const std::size_t expected =
      ::stat(fields.Text2.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
  bool afterText = false;
  int firstLoaded = 0;
  beginLoad(expected, afterText, firstLoaded);
  PieceFeeder feeder(text1_);
  try {
    const auto take = [&](std::string_view piece) { feeder.feed(piece); };
    seen_->remember(fields.Text2, LoadFileLines(fields.Text2, afterText, take, progress));
    feeder.finish();
  } catch (...) {
    feeder.wait();
    // Short of memory this hand-over may fail itself: runCommand then takes
    // the load back once the work has ended.
    endLoad(false, firstLoaded);
    throw;
  }
  endLoad(true, firstLoaded);
}

void Engine::beginLoad(std::size_t expected, bool& afterText, int& firstLoaded) {
  work_->onWindowThread(
      [&] {
        afterText = !text1_->bytes().empty();
        // Below a text the file starts on a line of its own.
        firstLoaded = afterText ? text1_->lineCount() : 0;
        text1_->beginLoad(expected);
        loadBegun_ = true;
      },
      BackgroundWork::Box::kKeep);
}

void Engine::endLoad(bool finished, int firstLoaded) {
  work_->onWindowThread(
      [&] {
        if (!finished) text1_->abandonLoad();
        loadBegun_ = false;
        if (!finished) return;
        text1_->finishLoad();
        ShowFrom(text1_, firstLoaded);
      },
      BackgroundWork::Box::kKeep);
}

Engine::Outcome Engine::runCommand(const QString& doing, const QString& working, bool needFile,
                                   const Command& command, EditorText editorText) {
  if (work_->busy()) return {};
  const bool inFields = editorText == EditorText::kInFields;
  FieldTexts fields;
  try {
    fields = readFields(needFile, inFields);
  } catch (...) {
    return {
        .failure = FailureMessage(std::current_exception(), doing), .lineAtFault = 0, .file = {}};
  }
  std::exception_ptr failure = runWork(working, needFile, fields, command);
  if (loadBegun_) {
    text1_->abandonLoad();
    loadBegun_ = false;
  }
  // A failed or stopped command hands back the fields as they were before
  // it; the preview may be on screen in their place.
  try {
    showFields(fields, inFields);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (!failure || IsCancelled(failure)) return {};
  return {.failure = FailureMessage(failure, doing),
          .lineAtFault = needFile ? RefusedLine(failure) : 0,
          .file = fields.Text2};
}

std::exception_ptr Engine::runWork(const QString& working, bool needFile, FieldTexts& fields,
                                   const Command& command) {
  return runLongWork(working, [&](const Progress& progress) {
    if (needFile) offerRecovery(fields.Text2);
    command(fields, progress);
  });
}

std::exception_ptr Engine::runLongWork(const QString& working,
                                       const std::function<void(const Progress& progress)>& work) {
  const WaitCursor wait;
  emit busyChanged(true);
  std::exception_ptr failure = work_->run(working, work);
  emit busyChanged(false);
  return failure;
}

bool Engine::IsCancelled(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

void Engine::offerRecovery(const std::string& name) {
  const std::optional<InterruptedSave> save = FindInterruptedSave(name);
  if (!save) return;
  const InterruptedSaveState state = ExamineInterruptedSave(*save);
  Recovery answer = Recovery::kLeave;
  work_->onWindowThread([&] {
    const NormalCursor normal;
    emit recoveryQuestion(RecoveryText(*save, state), &answer);
  });
  if (answer == Recovery::kRestore) RestoreInterruptedSave(*save);
  if (answer == Recovery::kDiscard) DiscardInterruptedSave(*save);
  if (answer == Recovery::kLeave) throw Cancelled();
  // The file is now another than the one this window last had.
  seen_->forget();
}

void Engine::confirmReplacingChanges(const std::string& name) {
  if (!seen_->changedOnDisk(name)) return;
  bool replace = false;
  work_->onWindowThread([&] {
    const NormalCursor normal;
    emit replaceChangedQuestion(DescribeFile(name), &replace);
  });
  if (!replace) throw Cancelled();
}

}  // namespace fnu
