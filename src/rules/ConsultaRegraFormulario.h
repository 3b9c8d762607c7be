#pragma once
// The rule browser: lists every stored rule so that the user can pick one to open in the editor.
#include <memory>

#include "platform/ui/Form.h"

namespace Ui {
class TFormConsultaRegraFormulario;
}
namespace dataset {
class TClientDataSet;
class TDataSource;
class TDBGrid;
}  // namespace dataset
namespace dataaccess {
class TClientDataSetZorv;
}

namespace rules {

class TFormConsultaRegraFormulario : public ui::TForm {
  Q_OBJECT
 public:
  explicit TFormConsultaRegraFormulario(QWidget* owner = nullptr);
  // Gives back the client dataset obtained when the window was shown.
  ~TFormConsultaRegraFormulario() override;

  dataaccess::TClientDataSetZorv* CDSComando = nullptr;
  dataset::TClientDataSet* CDSConsulta = nullptr;
  dataset::TDataSource* DataSourceConsulta = nullptr;
  int CodRegraSelecionada = 0;
  dataset::TDBGrid* DBGridConsulta() const;

  void CriarCamposConsulta();
  void CarregarConsulta();
  void DBGridConsultaDblClick();
  void BitBtnVerPedidoClick();
  void BitBtnFecharClick();

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormShow();
  void FormClose();
  void EscolherRegraAtual();

  std::unique_ptr<Ui::TFormConsultaRegraFormulario> ui_;
};

}  // namespace rules
