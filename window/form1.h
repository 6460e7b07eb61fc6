#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/field_texts.h"
#include "commands/renumber_command.h"
#include "files/progress.h"
#include "window/editor_field.h"
#include "window/preview_question.h"
#include "window/seen_file.h"

class QLineEdit;
class QPushButton;

namespace fnu {

class BackgroundWork;
class FieldAdapter;
class FileDrops;
class FindDialog;
class HeldKeys;
class HelpBox;
class ProgramView;
class RulesMenu;
class StatusLine;

// The program's one window. It owns the widgets and nothing else: a click
// reads the four field texts, runs the core command on them off the window's
// thread and shows what the command left.
class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // Names a file whose name came as bytes, as the command line gives it.
  void setFileName(const std::string& bytes);
  // The same for a name from outside the window (the command line, a drop,
  // the file dialog): looks at once for a save of it that was interrupted.
  void takeFileName(const std::string& bytes);

 public slots:
  void renumber();
  void loadFile();
  void saveFile();
  void resetFields();
  void chooseFile();
  void goToLine();
  // Offers the backup of an interrupted save of the named file, if any.
  void checkRecovery();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  using Command = std::function<void(FieldTexts& fields, const Progress& progress)>;

  void createMenu();
  void createHelpMenu();
  void createControls();
  void createEditor(QWidget* client);
  void createFileField(QWidget* client);
  void createButtons(QWidget* client);
  void createNumberFields(QWidget* client);
  void orderTabs();
  void acceptFileDrops();
  // A dropped file's name; one dropped while a command works is named once
  // the command has shown what it left, which would otherwise undo it.
  void nameDroppedFile(const QByteArray& name);
  void nameFileDroppedMeanwhile();
  void createShortcuts();
  void fitCaptions();
  void createStatusLine();
  // Long editor work (Replace All, its Undo and Redo) as a command runs:
  // progress, Cancel, held keys. True when it ended normally.
  bool runEditorWork(const QString& doing, const QString& working,
                     const std::function<void(const Progress& progress)>& work);
  // Runs `command` on the field texts; `doing` completes "Not enough memory
  // to ..." and names the work in the progress box.
  // Whether the command works on the editor's text as a field text, or the
  // editor keeps its text and the command adds to it itself.
  enum class EditorText { kInFields, kKeptByEditor };
  void runCommand(const QString& doing, const QString& working, bool needFile,
                  const Command& command, EditorText editorText);
  // Load File straight into the editor, piece by piece; on the work's thread.
  void loadInPieces(FieldTexts& fields, const Progress& progress);
  void setBusy(bool busy);
  // Where the file dialog opens.
  QString chooserStart() const;
  // The File field's name for messages, also when it cannot be used.
  QString shownFile() const;
  Answer askQuestion(const Question& question, const FieldTexts& shown);
  // What a renumber changed besides block numbers, for the question's details.
  std::vector<PreviewChange> renumberChanges(const FieldTexts& shown);
  // On the work's thread: stops the save unless the user wants it to replace
  // a file changed on disk since this window last had it.
  void confirmReplacingChanges(const std::string& name);
  // On the work's thread, before a command reads or replaces the file:
  // offers to put back the backup an interrupted save of it left.
  void offerRecovery(const std::string& name);
  bool askReplaceChanged(const std::string& name);
  void reportFailure(const QString& message);

  // Named after the window's controls: text1_ is the editor, text2_ holds
  // the program's path, text3_ the first block number and text4_ the step
  // between numbers; command1_ to command4_ run Renumber, Load File, Save
  // File and Reset.
  EditorField* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* command3_ = nullptr;
  QPushButton* command4_ = nullptr;
  std::unique_ptr<FieldAdapter> fields_;
  FileDrops* drops_ = nullptr;
  FindDialog* find_ = nullptr;
  RulesMenu* rules_ = nullptr;
  HelpBox* help_ = nullptr;
  ProgramView* program_ = nullptr;
  StatusLine* status_ = nullptr;
  BackgroundWork* work_ = nullptr;
  HeldKeys* held_ = nullptr;
  SeenFile seen_;
  bool closeWhenDone_ = false;
  // A load has begun in the editor and neither ended nor been taken back.
  bool loadBegun_ = false;
  std::optional<std::string> droppedMeanwhile_;
};

}  // namespace fnu
