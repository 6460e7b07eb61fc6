#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The reading side of the core, whole: the colours, problem marks, jumps and
// change marks read the editor's own bytes line by line with these types on
// every scroll, so the window uses them as they are rather than through
// copies. Everything that runs a command stays behind Engine; Progress is
// how any long work reports and hears a Cancel.
#include "files/progress.h"
#include "numbering/nc_check.h"
#include "numbering/nc_dialect.h"
#include "numbering/nc_text_reading.h"
#include "numbering/numbering_rules.h"

class QLineEdit;
class QWidget;

namespace fnu {

class BackgroundWork;
class EditorField;
class ProgramView;
class Refusal;
struct FieldTexts;
struct InterruptedSave;
struct InterruptedSaveState;
struct Question;
enum class Answer;

// One entry of what a renumber changed: its words, and the preview's line
// it stands on (from 0), or -1 for a word on the whole run.
struct PreviewChange {
  QString text;
  long line = -1;
};

// What the user wants done with the backup an interrupted save left.
enum class Recovery { kRestore, kDiscard, kLeave };

// Thrown before a command runs when the command needs a file and the File
// field is empty: the core would only say it cannot open "".
class NoFileNamed : public std::runtime_error {
 public:
  NoFileNamed();
};

// Thrown when the File field holds a name that no bytes stand for (see
// TypedNameBytes): a save under it would make a second, look-alike file.
class UnusableName : public std::runtime_error {
 public:
  explicit UnusableName(const QString& message);
};

// The one place where the window meets the core. It reads the four fields
// into the texts the commands work on, runs each command off the window's
// thread, shows what the command left, and turns the core's questions and
// failures into the window's signals and words. The widgets stay the
// window's: a question is a signal the window answers with its box.
class Engine : public QObject {
  Q_OBJECT

 public:
  // How a command ended, for the window to tell the user. Given back rather
  // than sent, so that the window tells it inside the same call that holds
  // the keys typed meanwhile and gives the focus back.
  struct Outcome {
    // The failure box's text; empty when the command did what it was asked
    // or the user stopped it.
    QString failure;
    // The first line of the file a refusal names, from 1; 0 for none.
    std::size_t lineAtFault = 0;
    // The file the command worked on, as bytes.
    std::string file;
  };

  // text1 is the editor, text2 the File field, text3 the first block number
  // and text4 the step; `program` marks what a renumber changed.
  Engine(EditorField* text1, QLineEdit* text2, QLineEdit* text3, QLineEdit* text4,
         ProgramView* program, QWidget* window);
  ~Engine() override;

  // Each returns when its command has ended and the fields show what it left.
  Outcome renumber(const NumberingRules& rules);
  Outcome loadFile();
  Outcome saveFile();
  Outcome resetFields();
  // Offers the backup of an interrupted save of the named file, if any.
  Outcome checkRecovery();

  bool busy() const;
  // Asks the command in hand to stop at its next report.
  void cancel();
  // Runs long work of the window's own (on the editor's text, say) as a
  // command runs: off the window's thread, with the progress box and Cancel,
  // the wait cursor, and busyChanged around it. Gives back what it threw.
  std::exception_ptr runLongWork(const QString& working,
                                 const std::function<void(const Progress& progress)>& work);
  // Whether a failure is only the user's Cancel, which no box reports.
  static bool IsCancelled(const std::exception_ptr& failure);
  // What runs the commands, for work that hands pieces to the window's thread.
  BackgroundWork* work() const { return work_; }

  // Names a file whose name came as bytes (the command line, a drop, the
  // file dialog): every command uses exactly those bytes.
  void setFileName(std::string bytes);

  // A text of the core (UTF-8) for the widgets.
  static QString FromCore(std::string_view text);
  // A name's picture in double quotes, or, where it holds control characters
  // or bytes that are no text, the $'...' form of QuotedName: a name must not
  // bring its own lines or marks into a box.
  static QString QuotedShownName(const std::string& bytes);
  // The name as typed, quoted, and beside it the absolute path it stands for
  // when that reads differently: a relative name alone does not tell which
  // folder was meant.
  static QString DescribeFile(const std::string& typedName);
  // What the failure box says about a failure of a command that was to do
  // `doing` ("load \"part.nc\"", ...). Only a file error carries a file name
  // worth describing; a lack of memory is said in words, not by a type name,
  // and so is anything thrown that is no std::exception.
  static QString FailureMessage(std::exception_ptr failure, const QString& doing);
  // The file's text as Load File would show it, or nothing when it cannot be read.
  static std::optional<std::string> ReadFileText(const std::string& name);
  // The extensions the controls of the dialect table give their programs.
  static QStringList ProgramExtensions();
  // Before the window starts: signals end the program as the core wants.
  static void InstallSignalHandlers();

 signals:
  // Sent as a command starts and ends; the window holds off input meanwhile.
  void busyChanged(bool busy);
  // The questions. Each is sent on the window's thread while the command
  // waits, and answered by setting what the last argument points to before
  // the slot returns (connect directly). Unanswered, the command goes the
  // safe way: nothing is saved, replaced or restored.
  void renumberQuestion(const QString& title, const QString& prompt,
                        const std::vector<PreviewChange>& changes, bool* yes);
  void replaceChangedQuestion(const QString& file, bool* yes);
  void recoveryQuestion(const QString& text, Recovery* answer);

 private:
  using Command = std::function<void(FieldTexts& fields, const Progress& progress)>;
  // Whether the command works on the editor's text as a field text, or the
  // editor keeps its text and the command adds to it itself.
  enum class EditorText { kInFields, kKeptByEditor };
  class SeenFile;

  // Runs `command` on the field texts; `doing` completes "Not enough memory
  // to ..." and `working` names the work in the progress box.
  Outcome runCommand(const QString& doing, const QString& working, bool needFile,
                     const Command& command, EditorText editorText);
  std::exception_ptr runWork(const QString& working, bool needFile, FieldTexts& fields,
                             const Command& command);
  void renumberOnThread(FieldTexts& fields, const NumberingRules& rules, const Progress& progress);
  // Load File straight into the editor, piece by piece; on the work's thread.
  void loadInPieces(FieldTexts& fields, const Progress& progress);
  void beginLoad(std::size_t expected, bool& afterText, int& firstLoaded);
  void endLoad(bool finished, int firstLoaded);
  Answer askRenumber(const Question& question, const FieldTexts& shown,
                     const NumberingRules& rules);
  // What a renumber changed besides block numbers, for the question's details.
  std::vector<PreviewChange> renumberChanges(const FieldTexts& shown, const NumberingRules& rules);
  // On the work's thread, before a command reads or replaces the file:
  // offers to put back the backup an interrupted save of it left.
  void offerRecovery(const std::string& name);
  // On the work's thread: stops the save unless the user wants it to replace
  // a file changed on disk since this window last had it.
  void confirmReplacingChanges(const std::string& name);
  // What was found of an interrupted save, in the recovery box's words:
  // whether the file still holds the backup's text whole, and each file's
  // size and time.
  static QString RecoveryText(const InterruptedSave& save, const InterruptedSaveState& state);
  // What the failure box says of a refused run, in the window's words: each
  // problem with its line, up to a screenful, and what to choose in the Rules
  // menu where the command line would name an option.
  static QString RefusalMessage(const Refusal& refusal);
  // The first line at fault, from 1; 0 when the refusal names none.
  static std::size_t FirstLineAtFault(const Refusal& refusal);
  static std::size_t RefusedLine(const std::exception_ptr& failure);

  // The fields. Throws NoFileNamed when `needFile` and the File field is
  // empty, and UnusableName for a name that has no bytes. Without
  // `withEditor` the editor's text is left out, for a command that does not
  // need it: it may be large.
  FieldTexts readFields(bool needFile, bool withEditor) const;
  std::string fileName() const;
  void showFields(const FieldTexts& fields, bool withEditor);
  // The File field's name for messages, also when it cannot be used.
  QString shownFile() const;

  EditorField* text1_;
  QLineEdit* text2_;
  QLineEdit* text3_;
  QLineEdit* text4_;
  ProgramView* program_;
  QWidget* window_;
  BackgroundWork* work_;
  std::unique_ptr<SeenFile> seen_;
  // A load has begun in the editor and neither ended nor been taken back.
  bool loadBegun_ = false;
  // The last name given as bytes and its picture in the File field; while
  // the field shows that picture, the name is those bytes.
  std::string nameBytes_;
  QString nameShown_;
};

}  // namespace fnu
