#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "window/form1.h"

// Renders the window as it looks at start-up into a PNG, for the README.
int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: window-screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  fnu::Form1 form;
  form.show();
  QApplication::processEvents();
  return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
