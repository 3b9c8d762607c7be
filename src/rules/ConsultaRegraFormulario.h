#pragma once
// The rule browser: lists every stored rule so that the user can pick one to open in the editor.
// The filter field narrows the list as the user types and a click on a column title orders it;
// the list itself is read once, when the window is shown.
#include <memory>

#include "platform/ui/Form.h"
#include "rules/ConsultaRegraFiltro.h"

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
class TAdvEdit;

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
  TAdvEdit* EditFiltro() const;

  void CriarCamposConsulta();
  void CarregarConsulta();
  void DBGridConsultaDblClick();
  void BitBtnVerPedidoClick();
  void BitBtnFecharClick();
  // Each change of the filter text narrows (or widens) the rows shown.
  void EditFiltroChange();
  // The first click on a title orders by that column, the next one reverses the order.
  void DBGridConsultaTitleClick(int coluna);

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormShow();
  void FormClose();
  void EscolherRegraAtual();
  void EditFiltroKeyDown(int& key, Qt::KeyboardModifiers shift);
  // Shows the rows the filter keeps, in its order; the current rule stays current when it is
  // still shown, otherwise the first row shown becomes current.
  void MostrarFiltrados();

  std::unique_ptr<Ui::TFormConsultaRegraFormulario> ui_;
  TFiltroConsulta filtro_;
};

}  // namespace rules
