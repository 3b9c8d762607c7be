#pragma once
// A multi-line text whose maximum length limits what the user types or pastes (not what the
// program writes), and in which Tab moves the focus instead of inserting a tab.
#include <QPlainTextEdit>

namespace ui {

class TMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(int maxLength READ MaxLength WRITE SetMaxLength)
 public:
  explicit TMemo(QWidget* parent = nullptr);
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = length; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Characters the user may still add in place of the current selection.
  int Room() const;

  int maxLength_ = 0;
};

}  // namespace ui
