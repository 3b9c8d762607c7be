#pragma once
// TFormAdvVencimento: the date calculator that a Data field opens with F2. It adds days, weeks,
// months or years to a start date; Confirmar hands the calculated date back to the field.
#include "platform/ui/Form.h"
#include "ui_advVencimento.h"

class TFormAdvVencimento : public ui::TForm, public Ui::FormAdvVencimento {
  Q_OBJECT
 public:
  explicit TFormAdvVencimento(QWidget* parent = nullptr);
  ~TFormAdvVencimento() override;

  // Handlers, named as the window binds them.
  void FormShow();
  void MonthCalendarClick();
  // Recomputes the calculated date; a month or year step past the year 9999 raises
  // sysutils::EConvertError.
  void EditDataInicialChange();

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  // Enter reaches FormKeyPress whatever has the focus, a button included.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
