#pragma once
// Base of every window of the system: fixed size, only the close box in the title bar, a modal
// result, and (when asked) a key preview that sees every typed character before the focused
// control.
#include <QDialog>

#include "platform/ui/TextFit.h"

namespace ui {

class TForm : public QDialog {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // Fixes the client area as drawn; the window cannot be resized or maximised. Where the font in
  // use needs more room for a text, the controls and the window grow (TextFit.h).
  void SetFixedClientSize(int width, int height);
  // How much larger than drawn the client area had to become for its texts.
  QSize ClientGrowth() const;
  // Shows the window modally through the ui service and answers its modal result.
  int ShowModal();
  // Ends the modal display with this result (TModalResult).
  void SetModalResult(int result);
  int ModalResult() const { return result(); }
  // Key preview: FormKeyPress sees every character typed in the window before its controls.
  void SetKeyPreview(bool on);
  bool KeyPreview() const { return keyPreview_; }

  // The close box (and any other rejection) ends a modal display with Cancel.
  void reject() override;

  // Moves the focus to the next (or previous) control of the focus order, as Tab does.
  void SelectNext(bool forward = true);

 protected:
  // A character typed anywhere in the window (13 Enter, 27 Escape, 8 Backspace, printable text).
  // Setting it to 0 swallows it. The default does nothing.
  virtual void FormKeyPress(QWidget* target, QChar& key);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape never closes a window of the system (none has a cancel button).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Places the controls again for the current font and style.
  void FitToText();

  bool keyPreview_ = false;
  TDesignedLayout designed_;
  QSize fitted_;
};

// The character a key event types, as the key preview sees it (0 when it types none).
QChar CharOfKeyEvent(const class QKeyEvent* event);

}  // namespace ui
