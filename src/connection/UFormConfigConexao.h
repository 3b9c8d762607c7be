#pragma once
// The connection chooser: the small modal dialog in which the user picks, at start, the named
// connection of the catalogue to work with. Confirming creates the data module, whose creation is
// the connection bootstrap.
#include <QStringList>
#include <memory>

#include "platform/ui/Form.h"

class QComboBox;
class QPushButton;

namespace Ui {
class TFormConfigConexao;
}
namespace catalog {
class TADOQuery;
}

namespace connection {

class TFormConfigConexao : public ui::TForm {
  Q_OBJECT
 public:
  // Runs FormCreate: when the catalogue file is missing it shows the error and offers to make a
  // connection now; when none is made the system ends (CriacaoEncerrouSistema()) and the dialog
  // must not be shown.
  explicit TFormConfigConexao(QWidget* owner = nullptr);
  ~TFormConfigConexao() override;

  bool CriacaoEncerrouSistema() const { return criacaoEncerrou_; }
  QComboBox* ComboBoxConexao() const;
  QPushButton* BitBtnConfirmar() const;
  QPushButton* BitBtnFechar() const;
  QPushButton* BitBtnConexoes() const;
  catalog::TADOQuery* ADOQueryConexao = nullptr;

  // The connection names of the catalogue in the order the catalogue sorts them.
  QStringList ListarConexoes();

  void BitBtnConfirmarClick();
  void BitBtnFecharClick();
  // The connection manager; on its return the list is filled again from the catalogue in use.
  void BitBtnConexoesClick();

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void showEvent(QShowEvent* event) override;
  // The close box (and an end request while the dialog is up) ends it not confirmed, as Sair does.
  void reject() override;

 private:
  void FormCreate();
  void FormShow();

  std::unique_ptr<Ui::TFormConfigConexao> ui_;
  bool criacaoEncerrou_ = false;
};

}  // namespace connection
