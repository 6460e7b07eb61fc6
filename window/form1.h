#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "commands/field_texts.h"
#include "commands/renumber_command.h"
#include "files/progress.h"
#include "window/editor_field.h"

class QLineEdit;
class QPushButton;

namespace fnu {

class BackgroundWork;
class FieldAdapter;
class FileDrops;
class FindDialog;
class ProgramView;
class RulesMenu;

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

 public slots:
  void renumber();
  void loadFile();
  void saveFile();
  void resetFields();
  void chooseFile();
  void goToLine();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  using Command = std::function<void(FieldTexts& fields, const Progress& progress)>;

  void createMenu();
  void createControls();
  void createButtons(QWidget* client);
  void createShortcuts();
  void fitCaptions();
  // Runs `command` on the field texts; `doing` completes "Not enough memory
  // to ..." and names the work in the progress box.
  void runCommand(const QString& doing, const QString& working, bool needFile,
                  const Command& command, EditorField::Origin shown);
  void setBusy(bool busy);
  // The File field's name for messages, also when it cannot be used.
  QString shownFile() const;
  Answer askQuestion(const Question& question, const FieldTexts& shown);
  // What a renumber changed besides block numbers, for the question's details.
  QString renumberDetails(const FieldTexts& shown);
  void reportFailure(const QString& message);

  // The described controls: Text1 the editor, Text2 the file name, Text3
  // the starting number, Text4 the increment; Command1 to Command4 are
  // Renumber, Load File, Save File and Reset.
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
  ProgramView* program_ = nullptr;
  BackgroundWork* work_ = nullptr;
  bool closeWhenDone_ = false;
};

}  // namespace fnu
