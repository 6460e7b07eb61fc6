#pragma once

#include <QByteArray>
#include <QObject>

class QEvent;
class QMimeData;
class QWidget;

namespace fnu {

// The bytes of the local path of the first file in a drag, or nothing when
// the drag carries no local file (plain text, a web address, only folders).
// Only one file can be named in the File field, so the others are ignored; a
// folder is never a program, so it is not taken at all.
QByteArray DroppedFile(const QMimeData* data);

// Takes the drags of a file onto the widgets it watches, which would paste
// the file's address into their text otherwise, and names the file instead.
class FileDrops : public QObject {
  Q_OBJECT

 public:
  explicit FileDrops(QObject* parent) : QObject(parent) {}

  void watch(QWidget* widget);
  // Whether a drag event carried a file: then it is accepted, and on the
  // drop fileDropped is sent.
  bool take(QEvent* event);

 signals:
  void fileDropped(const QByteArray& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fnu
