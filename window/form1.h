#pragma once

#include <QMainWindow>
#include <QString>

#include "commands/field_texts.h"
#include "commands/renumber_command.h"

class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace fnu {

class EditorField;
class FindDialog;
class ProgramView;
class RulesMenu;

// The program's one window. It owns the widgets and nothing else: a click
// reads the four field texts, runs the core command on them and shows what
// the command left.
class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // The field texts as the widgets show them, bytes as the core sees them.
  FieldTexts fieldTexts() const;
  void showFieldTexts(const FieldTexts& fields);

  // Puts a file's name into the File field, replacing what was there.
  void setFileName(const QString& name);

  // Moves the frame to the screen's top edge, horizontally in the middle.
  void placeAtTopCentre();

 public slots:
  void chooseFile();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void createControls();
  void createShortcuts();
  void fitCaptions();
  // What a command does, for the failure box ("Not enough memory to ...").
  enum class Purpose { kRenumber, kLoad, kSave, kReset };
  template <typename Command>
  void runCommand(Purpose purpose, Command command);
  Answer askQuestion(const Question& question, const FieldTexts& shown);
  // What a renumber changed besides block numbers, for the question's details.
  QString renumberDetails(const FieldTexts& shown);
  void reportFailure(const QString& message);
  bool takeDroppedFile(QEvent* event);
  void centreOnceFramed();

  EditorField* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QPushButton* command3_ = nullptr;
  FindDialog* find_ = nullptr;
  RulesMenu* rules_ = nullptr;
  ProgramView* program_ = nullptr;
  bool centred_ = false;
};

}  // namespace fnu
