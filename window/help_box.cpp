#include "window/help_box.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace fnu {

namespace {

struct ColourRow {
  NcWordKind kind;
  const char* sample;  // a word of that kind, drawn in its colour
  const char* meaning;
};

// In the order a block reads; plain text keeps the editor's colour.
constexpr ColourRow kColourRows[] = {
    {.kind = NcWordKind::kSkip,
     .sample = "/1",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "block-skip mark /")},
    {.kind = NcWordKind::kBlockNumber,
     .sample = "N10",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "block number (N10)")},
    {.kind = NcWordKind::kProgram,
     .sample = "O1234",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "program name or start (O1234, %)")},
    {.kind = NcWordKind::kGCode,
     .sample = "G01",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "G code")},
    {.kind = NcWordKind::kMCode,
     .sample = "M30",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "M code")},
    {.kind = NcWordKind::kAxis,
     .sample = "X12.5",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "axis and arc words")},
    {.kind = NcWordKind::kFeed,
     .sample = "F200",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "feed and speed")},
    {.kind = NcWordKind::kTool,
     .sample = "T0101",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "tool and offsets")},
    {.kind = NcWordKind::kOther,
     .sample = "P2",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "other words")},
    {.kind = NcWordKind::kMacro,
     .sample = "#101",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "macro variables and expressions")},
    {.kind = NcWordKind::kJump,
     .sample = "GOTO 30",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "jump and the block number it names")},
    {.kind = NcWordKind::kLabel,
     .sample = "LBL 1",
     .meaning =
         QT_TRANSLATE_NOOP("fnu::HelpBox", "label, where it stands and where a jump names it")},
    {.kind = NcWordKind::kComment,
     .sample = "(ROUGH)",
     .meaning = QT_TRANSLATE_NOOP("fnu::HelpBox", "comment")},
};

QString KeyRow(const QString& keys, const QString& meaning) {
  return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(keys, meaning);
}

QString Section(const QString& title) { return QStringLiteral("<h3>%1</h3>").arg(title); }

}  // namespace

HelpBox::HelpBox(std::function<QColor(NcWordKind)> colour, QWidget* parent)
    : QDialog(parent), colour_(std::move(colour)), view_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("help"));
  setWindowTitle(tr("File Numeration Utility Help"));
  view_->setObjectName(QStringLiteral("helpText"));
  view_->setOpenLinks(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addWidget(buttons);
  resize(560, 620);
}

void HelpBox::open() {
  view_->setHtml(text());
  show();
  raise();
  activateWindow();
}

QString HelpBox::text() const {
  QString html = Section(tr("Keys"));
  html += QStringLiteral("<table cellspacing=\"4\">");
  html += KeyRow(tr("Ctrl+O"), tr("choose the file; a file can also be dropped on the window"));
  html += KeyRow(tr("Ctrl+S"), tr("save the editor's text to the file, as Save File does"));
  html += KeyRow(tr("Ctrl+F, F3"), tr("find, find the next match"));
  html += KeyRow(tr("Ctrl+H"), tr("replace one match or all of them"));
  html += KeyRow(tr("Ctrl+G"), tr("go to a line"));
  html += KeyRow(tr("Ctrl+click, F12"),
                 tr("on a jump (GOTO 30, M97 P30, G71 P45, a label): go to the block it names"));
  html += KeyRow(tr("Alt+Left"), tr("back to the jump that was followed"));
  html += KeyRow(tr("F8, Shift+F8"), tr("next, previous problem mark"));
  html +=
      KeyRow(tr("Tab, Enter, Space"), tr("move between the controls, press the focused button"));
  html += KeyRow(tr("F1"), tr("this help"));
  html += QStringLiteral("</table>");
  html += Section(tr("Marks"));
  html +=
      tr("<p><b>Red squiggle</b>: a problem the next Renumber would meet: a jump to a block "
         "that no line or several lines carry, N0, a number above the control's largest, an N "
         "before the block-skip mark. Hovering it says which; the text is never changed.</p>"
         "<p>In Renumber's preview, an <b>orange box</b> is a jump number that was rewritten "
         "to follow its block, a <b>blue box</b> a block number kept because a jump names it; "
         "hovering one says what it was. <b>Show Details...</b> in the question lists every "
         "change by line.</p>");
  html += Section(tr("Colours"));
  html +=
      tr("<p>A text read as an NC program is coloured by the dialect it is read in; other "
         "text, such as the start-up instructions, stays plain.</p>");
  html += colourRows();
  html += Section(tr("Rules and Dialect"));
  html += tr("<p>The <b>Rules</b> menu sets what the next Renumber does besides numbering. In "
             "its <b>Dialect</b> group, <b>Auto</b> tells the control from the program itself; "
             "choosing a control (%1) reads the program as that control writes it: its "
             "comments, labels, jumps and largest block number, for the colours, the marks, the "
             "jumps to follow and Renumber. <b>Fanuc Set</b> checks the rules Fanuc-family "
             "controls expect; <b>All Off</b> returns to the plain numbering.</p>")
              .arg(DialectTitles());
  return html;
}

QString HelpBox::colourRows() const {
  QString rows = QStringLiteral("<table cellspacing=\"2\">");
  for (const ColourRow& row : kColourRows) {
    rows += QStringLiteral(
                "<tr><td><tt><b><span style=\"color:%1\">%2</span></b></tt></td>"
                "<td>%3</td></tr>")
                .arg(colour_(row.kind).name(), QString::fromLatin1(row.sample).toHtmlEscaped(),
                     tr(row.meaning));
  }
  return rows + QStringLiteral("</table>");
}

QString HelpBox::DialectTitles() {
  QStringList titles;
  for (const DialectRow& row : Dialects()) {
    if (row.offered) titles << QString::fromUtf8(row.title);
  }
  return titles.join(QStringLiteral(", "));
}

}  // namespace fnu
