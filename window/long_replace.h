#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "window/background_work.h"
#include "window/match_list.h"

namespace fnu {

class EditorField;
class HeldKeys;

// Replace All on a text of any size, with the progress box and Cancel of
// the window's commands. The matches are found on the work's thread in the
// editor's buffer, held unchanged meanwhile; the text changes on the
// window's thread, a piece of matches at a time, so that the window
// repaints and answers between pieces. Cancel, or a failure, takes back
// every piece made, and the text is as before. A finished Replace All is
// one step of the editor's Undo and Redo, kept as the list of its matches
// instead of millions of small edits, and undone and redone with progress
// as well.
class LongReplace : public QObject {
  Q_OBJECT

 public:
  // Runs editor work as the window runs its commands: held keys, the
  // buttons off, the failure reported with `doing`. True when the work
  // ended normally.
  using Run = std::function<bool(const QString& doing, const QString& working,
                                 const BackgroundWork::Work& work)>;
  static constexpr std::size_t kPiece = 65536;

  LongReplace(EditorField* editor, BackgroundWork* work, HeldKeys* held, Run run,
              std::size_t piece = kPiece);

  // How many were replaced; nothing when the user stopped it or it failed.
  std::optional<std::size_t> replaceAll(std::string_view what, std::string_view with,
                                        bool matchCase);

 private:
  void watchUndo();
  void replay(const std::shared_ptr<const MatchList>& matches, bool forward);
  // On the work's thread: every piece, then `finish` on the window's
  // thread. A failure or Cancel takes back the pieces made, runs `stepBack`
  // there and goes on.
  void rewriteAll(const MatchList& matches, bool forward, const Progress& progress,
                  std::uintmax_t from, const std::function<void()>& finish,
                  const std::function<void()>& stepBack);
  void rewritePieces(const MatchList& matches, bool forward, std::size_t& applied,
                     const Progress& progress, std::uintmax_t from);
  // On the window's thread.
  void rewrite(const MatchList& matches, std::size_t first, std::size_t last, bool forward);
  void makeRoom(const MatchList& matches);
  long movedPosition(const MatchList& matches, long position, bool forward) const;

  EditorField* editor_;
  BackgroundWork* work_;
  HeldKeys* held_;
  Run run_;
  std::size_t piece_;
  // The Replace Alls the editor's Undo history holds, by their token there.
  std::map<int, std::shared_ptr<const MatchList>> done_;
  int lastToken_ = 0;
  // The history steps over one of ours without the text changing.
  bool quiet_ = false;
};

}  // namespace fnu
