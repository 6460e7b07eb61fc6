// The floor the window's editor starts from: a bare QsciScintilla, given a
// file's bytes in one call after room for all of them was allocated, with
// undo collection off, shown and painted once. Timed from outside as a whole
// process (Qt's start and exit included), as the window's benchmarks are;
// prints "append SECONDS" for the call itself.
//   bench-editor-floor FILE
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: bench-editor-floor FILE\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bench-editor-floor: cannot read %s\n", argv[1]);
    return 1;
  }
  // Read in one go into a string of the file's size, as a program that
  // hands the editor a whole file would.
  in.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return 1;
  QsciScintilla editor;
  editor.show();
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  // Room for the text and the one byte more that Scintilla's gap needs: room
  // for exactly the text would be copied whole into a buffer twice its size.
  editor.SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                       static_cast<unsigned long>(text.size() + 1));
  editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()),
                       text.data());
  QApplication::processEvents();
  std::printf("append %.4f\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
  const auto length =
      static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  return length == text.size() ? 0 : 1;
}
