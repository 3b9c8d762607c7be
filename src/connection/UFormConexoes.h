#pragma once
// The connection manager, reached from the chooser: the connections of the catalogue in use and
// the buttons to add, change and remove one. A removed connection takes its keyring secrets along.
#include <QString>
#include <memory>

#include "platform/ui/Form.h"

class QListWidget;
class QPushButton;

namespace Ui {
class TFormConexoes;
}

namespace connection {

class TFormConexoes : public ui::TForm {
  Q_OBJECT
 public:
  explicit TFormConexoes(QWidget* owner = nullptr);
  ~TFormConexoes() override;

  QListWidget* ListBoxConexoes() const;
  QPushButton* BitBtnNova() const;
  QPushButton* BitBtnAlterar() const;
  QPushButton* BitBtnExcluir() const;
  QPushButton* BitBtnFechar() const;

  void BitBtnNovaClick();
  void BitBtnAlterarClick();
  void BitBtnExcluirClick();
  void BitBtnFecharClick();

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void reject() override;

 private:
  // Fills the list from the catalogue in use and selects `nome` (else the first name).
  void Listar(const QString& nome = QString());
  void SelecaoMudou();
  QString Selecionado() const;

  std::unique_ptr<Ui::TFormConexoes> ui_;
};

}  // namespace connection
