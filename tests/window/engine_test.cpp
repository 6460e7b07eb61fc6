// The engine without the window around it: the commands run on four bare
// fields, and the questions are answered (or not) by whoever listens.

#include "window/engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <memory>

#include "private_settings.h"
#include "window/editor_field.h"
#include "window/program_view.h"

using fnu::Engine;

namespace {

// The window's four fields and what marks the preview, with an engine on them.
struct Fields {
  QWidget window;
  fnu::EditorField* text1 = new fnu::EditorField(&window);
  QLineEdit* text2 = new QLineEdit(&window);
  QLineEdit* text3 = new QLineEdit(QStringLiteral("1"), &window);
  QLineEdit* text4 = new QLineEdit(QStringLiteral("1"), &window);
  fnu::ProgramView* program = new fnu::ProgramView(text1);
  Engine* engine = new Engine(text1, text2, text3, text4, program, &window);

  explicit Fields(const QString& file) { text2->setText(file); }
};

QByteArray Contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class EngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QDir::setCurrent(folder_.path())); }

  void renumberSavesOnlyOnYes_data();
  void renumberSavesOnlyOnYes();
  void aRefusalComesBackWithItsFirstLine();
  void aSaveOverAnotherProgramsChangeAsksFirst_data();
  void aSaveOverAnotherProgramsChangeAsksFirst();
  void anEmptyFileFieldFailsBeforeAnyWork();

 private:
  QTemporaryDir folder_;
};

// -1: nobody answers.
void EngineTest::renumberSavesOnlyOnYes_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<QByteArray>("expected");
  const QByteArray program("G0 X0\r\nM30\r\n");
  QTest::newRow("unanswered") << -1 << program;
  QTest::newRow("no") << 0 << program;
  QTest::newRow("yes") << 1 << QByteArray("N1 G0 X0\r\nN2 M30\r\n");
}

void EngineTest::renumberSavesOnlyOnYes() {
  QFETCH(int, answer);
  QFETCH(QByteArray, expected);
  const QString path = folder_.filePath(QStringLiteral("plain.nc"));
  Write(path, "G0 X0\r\nM30\r\n");
  Fields fields(path);
  std::vector<fnu::PreviewChange> changes;
  if (answer >= 0) {
    QObject::connect(fields.engine, &Engine::renumberQuestion,
                     [&](const QString&, const QString&,
                         const std::vector<fnu::PreviewChange>& asked, bool* yes) {
                       changes = asked;
                       *yes = answer == 1;
                     });
  }
  QSignalSpy busy(fields.engine, &Engine::busyChanged);
  const Engine::Outcome outcome = fields.engine->renumber({});
  QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
  QCOMPARE(Contents(path), expected);
  QCOMPARE(busy.count(), 2);
  if (answer >= 0) {
    // The plain rules change nothing but the numbers, and the details say so.
    QCOMPARE(changes.size(), std::size_t{1});
    QCOMPARE(changes[0].text, QStringLiteral("Only block numbers changed."));
  }
}

void EngineTest::aRefusalComesBackWithItsFirstLine() {
  const QString path = folder_.filePath(QStringLiteral("refused.nc"));
  const QByteArray program("%\r\nO1000\r\nN10 G0 X0 Y0\r\nN20 GOTO 99\r\nN30 M30\r\n%\r\n");
  Write(path, program);
  Fields fields(path);
  const Engine::Outcome outcome = fields.engine->renumber(fnu::NumberingRules::Fanuc());
  QVERIFY2(
      outcome.failure.contains(QStringLiteral("Line 4 names block N99, which no line carries.")),
      qPrintable(outcome.failure));
  QCOMPARE(outcome.lineAtFault, std::size_t{4});
  QCOMPARE(outcome.file, path.toStdString());
  QCOMPARE(Contents(path), program);
}

// -1: nobody answers.
void EngineTest::aSaveOverAnotherProgramsChangeAsksFirst_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("replaced");
  QTest::newRow("unanswered") << -1 << false;
  QTest::newRow("no") << 0 << false;
  QTest::newRow("yes") << 1 << true;
}

void EngineTest::aSaveOverAnotherProgramsChangeAsksFirst() {
  QFETCH(int, answer);
  QFETCH(bool, replaced);
  const QString path = folder_.filePath(QStringLiteral("shared.nc"));
  Write(path, "M30");
  Fields fields(path);
  QVERIFY(fields.engine->loadFile().failure.isEmpty());
  const QByteArray other("M30\r\nM02\r\n");
  Write(path, other);
  QString asked;
  if (answer >= 0) {
    QObject::connect(fields.engine, &Engine::replaceChangedQuestion,
                     [&](const QString& file, bool* yes) {
                       asked = file;
                       *yes = answer == 1;
                     });
  }
  const Engine::Outcome outcome = fields.engine->saveFile();
  QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
  // Replaced, the file holds the editor's one line again (as a line of its own).
  QCOMPARE(Contents(path) != other, replaced);
  if (replaced) QVERIFY(!Contents(path).contains("M02"));
  if (answer >= 0) QCOMPARE(asked, QLatin1Char('"') + path + QLatin1Char('"'));
}

void EngineTest::anEmptyFileFieldFailsBeforeAnyWork() {
  Fields fields{QString()};
  QSignalSpy busy(fields.engine, &Engine::busyChanged);
  const Engine::Outcome outcome = fields.engine->loadFile();
  QVERIFY2(outcome.failure.startsWith(QStringLiteral("No file is named in the File field.")),
           qPrintable(outcome.failure));
  QCOMPARE(busy.count(), 0);
}

int main(int argc, char* argv[]) { return fnu::test::RunWindowTest<EngineTest>(argc, argv); }

#include "engine_test.moc"
