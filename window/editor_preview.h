#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace fnu {

class BackgroundWork;
class EditorField;

// Hands a renumber's preview and source to the editor piece by piece from
// the work's thread, so that neither is ever held as a whole text beside the
// editor's. The editor's own text is kept aside until the renumber ends:
// put back on a failure or a Cancel, let go by commit(). The engine hands it
// to the renumber as the preview editor the core asks for.
class EditorPreview {
 public:
  EditorPreview(EditorField* editor, BackgroundWork* work) : editor_(editor), work_(work) {}
  // Lets go of a document prepare() made that no preview used.
  ~EditorPreview();
  EditorPreview(const EditorPreview&) = delete;
  EditorPreview& operator=(const EditorPreview&) = delete;

  // From the work's thread, before the pass: the window's thread makes the
  // preview's document of about `expected` bytes meanwhile, without waiting.
  void prepare(std::uintmax_t expected);

  using TakePiece = std::function<void(std::string_view piece)>;
  void show(std::uintmax_t expected, const std::function<void(const TakePiece& take)>& read);
  void restore();
  void readShownText(const std::function<void(std::string_view shown)>& read);
  // The renumber ended: the kept text is no longer needed.
  void commit();

 private:
  EditorField* editor_;
  BackgroundWork* work_;
  bool shown_ = false;
  bool prepared_ = false;
};

}  // namespace fnu
