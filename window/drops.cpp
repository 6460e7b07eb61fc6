#include "window/drops.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "window/name_bytes.h"

namespace fnu {

namespace {

bool IsFolder(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsDragEvent(const QEvent* event) {
  return event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop;
}

}  // namespace

QByteArray DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string name = UrlPathBytes(url);
    if (!name.empty() && !IsFolder(name)) return QByteArray::fromStdString(name);
  }
  return {};
}

void FileDrops::watch(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool FileDrops::take(QEvent* event) {
  if (!IsDragEvent(event)) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QByteArray name = DroppedFile(drop->mimeData());
  if (name.isEmpty()) return false;
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) emit fileDropped(name);
  return true;
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
  return take(event) || QObject::eventFilter(watched, event);
}

}  // namespace fnu
