#include <QApplication>
#include <cstdio>
#include <vector>

#include "window/engine.h"
#include "window/form1.h"
#include "window/startup.h"
#include "window/translations.h"

int main(int argc, char* argv[]) {
  if (const auto status = fnu::AnswerInformationOptions(argc, argv)) return *status;
  fnu::Engine::InstallSignalHandlers();
  if (!fnu::HasDisplay()) {
    std::fputs(fnu::kNoDisplayMessage, stderr);
    return 1;
  }
  // Qt sees only what comes before "--": after it every argument is a file
  // name, even one that reads like a Qt option (-reverse, -style).
  fnu::PreferX11OnWayland(argc, argv);
  fnu::Arguments arguments(argc, argv);
  QApplication application(arguments.qtCount(), arguments.qtArguments());
  fnu::InstallTranslations();
  const auto file = fnu::FileArgument(arguments.count(), arguments.values());
  if (!file) return 2;
  fnu::Form1 form;
  if (!file->empty()) form.takeFileName(*file);
  form.show();
  return application.exec();
}
