#include "window/editor_field.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDropEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "window/drops.h"
#include "window/whole_frame.h"

namespace fnu {

namespace {

// Checks the whole text, so that a character cut in two at the end counts
// as invalid too.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Programs are nearly all ASCII: eight bytes at a time while they are.
    std::uint64_t word = 0;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
      p += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if ((*p & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, code = *p & 0x1F;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, code = *p & 0x0F;
    } else if ((*p & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, code = *p & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

// The Scintilla component's own accessibility object counts the characters
// from the start of the document on every caret move and every change, which
// makes a program of millions of lines take most of a second per key press,
// even with no screen reader listening. Without one, the editor gets a plain
// accessible widget instead; with one, the component's full text support.
QAccessibleInterface* PlainEditorAccessible(const QString& className, QObject* object) {
  if (QAccessible::isActive() ||
      className != QLatin1String(EditorField::staticMetaObject.className())) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

// Room beyond the text when the document is allocated in one go: Scintilla
// copies the whole buffer to make room for its own end mark, or for an edit.
constexpr std::size_t kSlack = std::size_t{1} << 16;

}  // namespace

// The program's own change of the document, and every step that moves or
// frees its buffer: the readers of the buffer let go first, and the
// read-only lock, which is the user's while a command works, does not hold
// for the command's own text.
class EditorField::OwnChange {
 public:
  explicit OwnChange(EditorField& field)
      : field_(field), change_(field.readers_), readOnly_(field.isReadOnly()) {
    field_.SendScintilla(SCI_SETREADONLY, 0UL);
  }
  ~OwnChange() { field_.SendScintilla(SCI_SETREADONLY, readOnly_ ? 1UL : 0UL); }
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

 private:
  EditorField& field_;
  BufferReaders::Change change_;
  bool readOnly_;
};

// The window's font, as for every other field, rather than Scintilla's own.
EditorField::EditorField(QWidget* parent)
    : QsciScintilla(parent), widths_(font(), tabWidth()), drops_(nullptr) {
  // Made once every member is: adding a child sends this field an event.
  drops_ = new FileDrops(this);
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PlainEditorAccessible);
    return true;
  }();
  (void)factoryInstalled;

  showNewDocument(0);
  setUpPlainTextBox();
  connect(drops_, &FileDrops::fileDropped, this, &EditorField::fileDropped);
  showWhereTheViewIs();
  if (NeedsRoomForFrame(this)) setViewportMargins(1, 1, 1, 1);
  watchChanges();
}

// A plain text box: no margins, no horizontal scrolling, CR LF for Enter.
void EditorField::setUpPlainTextBox() {
  setMargins(0);
  for (int margin = 0; margin < 5; ++margin) setMarginWidth(margin, 0);
  SendScintilla(SCI_SETHSCROLLBAR, 0UL);
  setEolMode(EolWindows);
  setWrapMode(WrapNone);
  setUtf8(true);
  setFont(font());
}

// Fusion draws a scroll bar's slider lighter than its groove, so a slider
// that covers most of the track reads as a short thumb at the far end: the
// instructions looked scrolled to the bottom at start-up. The classic
// raised slider over a dotted groove leaves no doubt where the view is.
void EditorField::showWhereTheViewIs() {
  if (style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return;
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
    classic->setParent(this);
    verticalScrollBar()->setStyle(classic);
  }
}

void EditorField::watchChanges() {
  // Only the check before an insertion: the notices after one make the
  // component convert the inserted text and count the characters before it,
  // which costs seconds on a huge program. The lines an insertion touched are
  // measured once the event that caused it has been handled.
  // An undo or redo that puts text back tells only before the insertion.
  SendScintilla(
      SCI_SETMODEVENTMASK,
      static_cast<unsigned long>(SC_MOD_INSERTCHECK | SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            if (length <= 0) return;
            // Heard before the change: an edit of the user's own lets the
            // readers go here, one of the program's has done so already.
            if (readers_.changing()) {
              Q_ASSERT(!readers_.held());
            } else {
              readers_.release();
            }
            if (type & SC_MOD_INSERTCHECK) noteInsertion(position, length);
            if (!settingText_) emit edited();
          });
}

EditorField::~EditorField() { readers_.release(); }

std::string_view EditorField::bytes() const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  if (length == 0) return {};
  // Scintilla's own buffer, made contiguous: no copy of a huge document.
  const char* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return std::string_view(data, length);
}

BufferHold EditorField::holdBytes(std::function<void()> stop) {
  // Taken through bytes(), which puts the gap at the end: reading any range
  // in place then leaves it there, so that only a change moves the buffer.
  return readers_.hold(bytes(), std::move(stop));
}

void EditorField::setBytes(std::string_view text, Origin origin) {
  const std::string_view current = bytes();
  if (text == current) {
    announce(origin);
    return;
  }
  {
    const OwnChange change(*this);
    // Load File adds below the text: append only what is new.
    if (!current.empty() && text.substr(0, current.size()) == current) {
      appendBytes(text.substr(current.size()), measure(text.substr(current.size())));
    } else {
      replaceBytes(text);
    }
  }
  announce(origin);
}

void EditorField::changeInPlace(const std::function<void()>& change) {
  const OwnChange own(*this);
  change();
}

void EditorField::announce(Origin origin) {
  emit textSet();
  if (origin == Origin::kLoaded) emit textLoaded();
  if (origin == Origin::kPreview) emit previewShown();
}

void EditorField::replaceBytes(std::string_view text) {
  settingText_ = true;
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_SETCODEPAGE, IsValidUtf8(text) ? SC_CP_UTF8 : 0);
  // One allocation for the whole text instead of a doubling of the buffer.
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(text.size() + kSlack));
  SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  settingText_ = false;
  widestLine_ = widths_.widest(text);
  updateWrap();
}

void EditorField::beginLoad(std::size_t expected) {
  const OwnChange change(*this);
  loadStart_ = SendScintilla(SCI_GETLENGTH);
  loadCodePage_ = static_cast<int>(SendScintilla(SCI_GETCODEPAGE));
  // A load is not an edit to undo; its text would be kept twice otherwise.
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  if (loadStart_ == 0) SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
  // One allocation instead of a buffer that grows and is copied as it does.
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(loadStart_) + expected + kSlack);
}

void EditorField::appendPiece(std::string_view piece) { appendPiece(piece, measure(piece)); }

EditorField::PieceFacts EditorField::measure(std::string_view piece) const {
  return {IsValidUtf8(piece), widths_.widest(piece)};
}

void EditorField::appendPiece(std::string_view piece, const PieceFacts& facts) {
  const OwnChange change(*this);
  appendBytes(piece, facts);
  // The editor notes a failed allocation and goes on without the piece: a
  // text with a hole would look whole.
  if (SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC) {
    SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    throw std::bad_alloc();
  }
}

void EditorField::finishLoad() {
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  emit textLoaded();
}

void EditorField::abandonLoad() {
  const OwnChange change(*this);
  settingText_ = true;
  SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(loadStart_),
                SendScintilla(SCI_GETLENGTH) - loadStart_);
  SendScintilla(SCI_SETCODEPAGE, loadCodePage_);
  settingText_ = false;
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
}

long EditorField::createDocument(std::size_t bytes) {
  // Scintilla's SCI_CREATEDOCUMENT also starts the asking view's line map
  // afresh, as if its text had one line: the field would show only the first
  // line of its text until a new one came, as after a refused renumber. A
  // view of its own, never shown, asks instead.
  if (!maker_) {
    maker_ = new QsciScintillaBase(this);
    maker_->hide();
  }
  // Without a style byte for every text byte: the editor shows plain text,
  // and a huge program would otherwise take twice the memory.
  return maker_->SendScintilla(SCI_CREATEDOCUMENT, static_cast<unsigned long>(bytes),
                               static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE));
}

void EditorField::prepareReplacing(std::size_t expected) {
  dropPrepared();
  preparedBytes_ = expected + kSlack;
  prepared_ = createDocument(preparedBytes_);
}

void EditorField::dropPrepared() {
  if (prepared_ == 0) return;
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, std::exchange(prepared_, 0));
}

void EditorField::showNewDocument(std::size_t bytes) {
  // The document made ready for this text when it has the room; one too
  // small would be copied whole to grow.
  if (prepared_ != 0 && preparedBytes_ < bytes) dropPrepared();
  const long document = prepared_ != 0 ? std::exchange(prepared_, 0) : createDocument(bytes);
  const OwnChange change(*this);
  SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
  // Enter types CR LF, as every line end the program writes.
  SendScintilla(SCI_SETEOLMODE, static_cast<unsigned long>(SC_EOL_CRLF));
}

void EditorField::beginReplacing(std::size_t expected) {
  const bool keep = kept_ == 0;
  if (keep) {
    kept_ = SendScintilla(SCI_GETDOCPOINTER);
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, kept_);
    keptWidest_ = widestLine_;
  }
  showNewDocument(expected + kSlack);
  widestLine_ = 0;
  beginLoad(0);
}

void EditorField::finishReplacing(Origin origin) {
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  updateWrap();
  announce(origin);
}

void EditorField::putBackKept() {
  if (kept_ == 0) return;
  const OwnChange change(*this);
  SendScintilla(SCI_SETDOCPOINTER, 0UL, kept_);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, kept_);
  kept_ = 0;
  widestLine_ = keptWidest_;
  updateWrap();
}

void EditorField::dropKept() {
  if (kept_ == 0) return;
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, kept_);
  kept_ = 0;
}

void EditorField::appendBytes(std::string_view tail, const PieceFacts& facts) {
  settingText_ = true;
  if (isUtf8() && !facts.utf8) SendScintilla(SCI_SETCODEPAGE, 0);
  SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(tail.size()), tail.data());
  settingText_ = false;
  widestLine_ = std::max(widestLine_, facts.widest);
  updateWrap();
}

void EditorField::noteInsertion(long position, long length) {
  if (settingText_) return;
  if (!inserted_) {
    inserted_ = {position, position + length};
    return;
  }
  // Text inserted before the end of the earlier insertion moves that end.
  if (position <= inserted_->end) inserted_->end += length;
  inserted_->begin = std::min(inserted_->begin, position);
  inserted_->end = std::max(inserted_->end, position + length);
}

void EditorField::measureInsertedLines() {
  if (!inserted_) return;
  const long documentLength = SendScintilla(SCI_GETLENGTH);
  const long firstLine = SendScintilla(
      SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::min(inserted_->begin, documentLength)));
  const long lastLine = SendScintilla(
      SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::min(inserted_->end, documentLength)));
  inserted_.reset();
  const long begin = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
  // A range pointer, unlike the whole text, does not make Scintilla move its
  // gap across a huge document on every key press.
  const auto* lines = reinterpret_cast<const char*>(
      SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(begin), end - begin));
  widestLine_ = std::max(
      widestLine_, widths_.widest(std::string_view(lines, static_cast<std::size_t>(end - begin))));
  updateWrap();
}

bool EditorField::event(QEvent* event) {
  const bool handled = QsciScintilla::event(event);
  if (event->type() == QEvent::Paint) DrawWholeFrame(this);
  measureInsertedLines();
  return handled;
}

bool EditorField::viewportEvent(QEvent* event) {
  const bool handled = QsciScintilla::viewportEvent(event);
  measureInsertedLines();
  return handled;
}

void EditorField::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  updateWrap();
}

int EditorField::lineCount() const { return static_cast<int>(SendScintilla(SCI_GETLINECOUNT)); }

int EditorField::currentLine() const {
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  return static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret))) +
         1;
}

void EditorField::goToLine(int line) {
  const auto index = static_cast<unsigned long>(std::clamp(line, 1, lineCount()) - 1);
  SendScintilla(SCI_ENSUREVISIBLEENFORCEPOLICY, index);
  SendScintilla(SCI_GOTOLINE, index);
}

// A dropped file names the file to work on; its contents are not pasted.
// Dragged text is still inserted as Scintilla does it.
void EditorField::dragEnterEvent(QDragEnterEvent* event) {
  if (!drops_->take(event)) QsciScintilla::dragEnterEvent(event);
}

void EditorField::dragMoveEvent(QDragMoveEvent* event) {
  if (!drops_->take(event)) QsciScintilla::dragMoveEvent(event);
}

void EditorField::dropEvent(QDropEvent* event) {
  if (!drops_->take(event)) QsciScintilla::dropEvent(event);
}

bool EditorField::focusNextPrevChild(bool next) {
  // Tab walks the window's controls instead of typing a tab.
  return QWidget::focusNextPrevChild(next);
}

void EditorField::updateWrap() {
  // Turning wrapping or the scroll bar on or off resizes the viewport, which
  // calls this again; the outer call settles it.
  if (updatingWrap_) return;
  updatingWrap_ = true;
  for (int pass = 0; pass < 2; ++pass) {
    // Scintilla keeps a pixel of text margin on each side.
    const int room = viewport()->width() - 4;
    const WrapMode wanted = widestLine_ > room ? WrapWord : WrapNone;
    if (wrapMode() != wanted) setWrapMode(wanted);
    // Like a plain multi-line text box, the field always shows its vertical
    // scroll bar; Scintilla resets that whenever it reconsiders its bars.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn) {
      setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
  }
  updatingWrap_ = false;
}

}  // namespace fnu
