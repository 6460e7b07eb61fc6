#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/editor_field.h"
#include "window/engine.h"

class QLineEdit;
class QPushButton;

namespace fnu {

class FileDrops;
class FindDialog;
class HeldKeys;
class HelpBox;
class ProgramView;
class RulesMenu;
class StatusLine;

// The program's one window. It owns the widgets and nothing else: a click
// asks the engine for its command and shows what came of it; the engine's
// questions are the window's boxes.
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
  void createMenu();
  void createHelpMenu();
  void createControls();
  void createEditor(QWidget* client);
  void createFileField(QWidget* client);
  void createButtons(QWidget* client);
  void createNumberFields(QWidget* client);
  void createEngine();
  void orderTabs();
  void acceptFileDrops();
  // A dropped file's name; one dropped while a command works is named once
  // the command has shown what it left, which would otherwise undo it.
  void nameDroppedFile(const QByteArray& name);
  void nameFileDroppedMeanwhile();
  void createShortcuts();
  void fitCaptions();
  void createStatusLine();
  // Runs one of the engine's commands and tells what came of it.
  void runAction(const std::function<Engine::Outcome()>& action);
  // Long editor work (Replace All, its Undo and Redo) as a command runs:
  // progress, Cancel, held keys. True when it ended normally.
  bool runEditorWork(const QString& doing, const QString& working,
                     const std::function<void(const Progress& progress)>& work);
  void setBusy(bool busy);
  // Where the file dialog opens.
  QString chooserStart() const;
  // The engine's questions, as boxes over the window.
  void askRenumber(const QString& title, const QString& prompt,
                   const std::vector<PreviewChange>& changes, bool* yes);
  void askReplaceChanged(const QString& file, bool* yes);
  void askRecovery(const QString& text, Recovery* answer);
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
  Engine* engine_ = nullptr;
  FileDrops* drops_ = nullptr;
  FindDialog* find_ = nullptr;
  RulesMenu* rules_ = nullptr;
  HelpBox* help_ = nullptr;
  ProgramView* program_ = nullptr;
  StatusLine* status_ = nullptr;
  HeldKeys* held_ = nullptr;
  bool closeWhenDone_ = false;
  std::optional<std::string> droppedMeanwhile_;
};

}  // namespace fnu
