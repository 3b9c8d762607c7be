#pragma once
// The connection form: one connection of the catalogue, new or changed. "&Testar" sets up and
// tests the connection exactly as start-up does and keeps nothing; "&Gravar" writes the row into
// the catalogue (the password in the desktop keyring, or in the catalogue in its stored form) and
// ends the form confirmed.
#include <QString>
#include <memory>
#include <optional>

#include "connection/UCatalogoConexoes.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Ui {
class TFormCadastroConexao;
}

namespace connection {

// Where a change to the catalogue `arquivo` can be written: the file itself; or, when this user
// cannot write it and a copy in the user's configuration folder would be used in its place (the
// catalogue is not beside the executable), that copy, if the user agrees. None when the change
// cannot be written (the user has been told) or the user declined.
std::optional<QString> DestinoDaGravacao(const QString& arquivo, QWidget* owner);

class TFormCadastroConexao : public ui::TForm {
  Q_OBJECT
 public:
  // `arquivo` is the catalogue the connection goes to (it may not exist yet: a new catalogue);
  // `existente` the row as read, to change it, or none for a new connection.
  TFormCadastroConexao(const QString& arquivo, const std::optional<TConexaoCatalogo>& existente,
                       QWidget* owner = nullptr);
  ~TFormCadastroConexao() override;

  // After a confirmed end: the file written (the catalogue, or its copy) and the connection's name.
  const QString& ArquivoGravado() const { return arquivoGravado_; }
  const QString& NomeGravado() const { return nomeGravado_; }

  QLineEdit* EditNome() const;
  QComboBox* ComboBoxTipoServidor() const;
  QLineEdit* EditServidor() const;
  QLineEdit* EditPorta() const;
  QLineEdit* EditBancoDados() const;
  QToolButton* BitBtnProcurarBanco() const;
  QLineEdit* EditUsuario() const;
  QLineEdit* EditSenha() const;
  QCheckBox* CheckBoxGuardarSenha() const;
  QPushButton* BitBtnTestar() const;
  QPushButton* BitBtnGravar() const;
  QPushButton* BitBtnCancelar() const;

  void BitBtnTestarClick();
  void BitBtnGravarClick();
  void BitBtnCancelarClick();
  void BitBtnProcurarBancoClick();
  void ComboBoxTipoServidorChange();

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void reject() override;

 private:
  void FormCreate(const std::optional<TConexaoCatalogo>& existente);
  int TipoServidor() const;
  // The form's values checked; on a problem the user is told and the focus goes to the field.
  bool Validar();
  TConexaoCatalogo Conexao() const;
  // The row's password for the form: decoded, or from the keyring when the row has none.
  QString SenhaDaLinha(const TConexaoCatalogo& linha) const;
  bool Recusar(const QString& texto, QWidget* campo);

  std::unique_ptr<Ui::TFormCadastroConexao> ui_;
  QString arquivo_;
  std::optional<TConexaoCatalogo> antes_;
  bool chaveiro_ = false;
  QString arquivoGravado_;
  QString nomeGravado_;
};

}  // namespace connection
