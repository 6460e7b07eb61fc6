#pragma once

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace fnu::test {

// Keeps the window's settings in `folder`, never in the user's own store,
// for the rest of the process.
inline void UsePrivateSettings(const QString& folder) {
  QStandardPaths::setTestModeEnabled(true);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, folder);
    QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
  }
}

// As if the window had never run: each test starts from no settings.
inline void ForgetSettings() {
  QSettings(QStringLiteral("file-numeration"), QStringLiteral("file-numeration")).clear();
}

// Runs the QtTest class `Test` as the window's tests run: C numbers, a
// private settings store, the window's application object.
template <typename Test>
int RunWindowTest(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  QApplication application(argc, argv);
  const QTemporaryDir settings;
  UsePrivateSettings(settings.path());
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace fnu::test
