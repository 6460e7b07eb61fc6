#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "commands/renumber_command.h"
#include "files/recovery.h"
#include "files/recovery_state.h"
#include "window/change_marks.h"
#include "window/cursors.h"
#include "window/document_text.h"
#include "window/editor_field.h"
#include "window/engine.h"
#include "window/program_view.h"

namespace fnu {

namespace {

// The core's question, for the translators' tools: askRenumber translates
// whatever the core asks.
[[maybe_unused]] constexpr const char* kQuestionTexts[] = {
    QT_TRANSLATE_NOOP("fnu::Engine", "File Numeration"),
    QT_TRANSLATE_NOOP("fnu::Engine", "Save these changes?")};

// "12,345 bytes, last changed 15/12/2026 09:12", in the user's language.
QString SizeAndTime(const FileSnapshot& snapshot) {
  const std::timespec& modified = snapshot.identity.modified;
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(modified.tv_sec) * 1000 + modified.tv_nsec / 1000000);
  const QLocale locale;
  return QCoreApplication::translate("fnu::RecoveryBox", "%1 bytes, last changed %2")
      .arg(locale.toString(static_cast<qlonglong>(snapshot.identity.size)),
           locale.toString(time, QLocale::ShortFormat));
}

QString WhatWasFound(const InterruptedSaveState& state) {
  if (!state.file)
    return QCoreApplication::translate("fnu::RecoveryBox", "The file cannot be read now.");
  if (!state.backup)
    return QCoreApplication::translate("fnu::RecoveryBox", "The backup cannot be read now.");
  if (state.sameText()) {
    return QCoreApplication::translate(
        "fnu::RecoveryBox",
        "The save was stopped before it changed anything: the file still holds its old "
        "text whole, byte for byte the same as the backup.");
  }
  return QCoreApplication::translate(
      "fnu::RecoveryBox",
      "The file differs from the backup: it may hold part of the old text and part of "
      "the new.");
}

}  // namespace

Answer Engine::askRenumber(const Question& question, const FieldTexts& shown,
                           const NumberingRules& rules) {
  // The preview is in the editor already.
  showFields(shown, false);
  const NormalCursor normal;
  bool yes = false;
  emit renumberQuestion(tr(question.title.data()), tr(question.prompt.data()),
                        renumberChanges(shown, rules), &yes);
  return yes ? Answer::kYes : Answer::kNo;
}

std::vector<PreviewChange> Engine::renumberChanges(const FieldTexts& shown,
                                                   const NumberingRules& rules) {
  // The plain rules put a number before each line and touch nothing else.
  if (rules.classic()) return {{tr("Only block numbers changed."), -1}};
  try {
    // The preview as the editor holds it, whether or not the fields carry it.
    program_->showChanges(shown.Text2, DocumentText(text1_), rules);
  } catch (...) {
    return {};  // the question is still worth asking without them
  }
  const ChangeMarks& marks = *program_->changes();
  const QString details = marks.details();
  if (details.isEmpty()) return {};
  if (marks.changes().empty()) return {{details, -1}};
  std::vector<PreviewChange> entries;
  for (const ChangeMarks::Change& change : marks.changes()) {
    entries.push_back({marks.entry(change), static_cast<long>(change.line) - 1});
  }
  return entries;
}

QString Engine::RecoveryText(const InterruptedSave& save, const InterruptedSaveState& state) {
  QString text = QCoreApplication::translate("fnu::RecoveryBox",
                                             "A save of %1 was interrupted before it ended.")
                     .arg(DescribeFile(save.file));
  text += QStringLiteral("\n\n") + WhatWasFound(state);
  text += QStringLiteral("\n\n");
  if (state.file)
    text += QCoreApplication::translate("fnu::RecoveryBox", "The file: %1.")
                .arg(SizeAndTime(*state.file)) +
            QLatin1Char('\n');
  // Recovery offers only a backup that holds what its name records.
  text += QCoreApplication::translate("fnu::RecoveryBox",
                                      "The backup %1 holds the whole text from before that save")
              .arg(QuotedShownName(save.backup));
  text +=
      state.backup ? QStringLiteral(": %1.").arg(SizeAndTime(*state.backup)) : QStringLiteral(".");
  return text + QStringLiteral("\n\n") +
         QCoreApplication::translate("fnu::RecoveryBox", "Restore the file from the backup?");
}

}  // namespace fnu
