#pragma once
// The rule editor under test: started as the program starts it (EditorStartup), shown offscreen,
// driven with real Qt key and mouse events, and checked through a second connection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "controls/TAdvEditP.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/DBGrids.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "support/EditorStartup.h"
#include "support/ScriptedUi.h"

namespace editortest {

using testsupport::ScriptedUi;

// Every column of the rule row, in table order.
inline const QString kSelectRegra = QStringLiteral(
    "Select CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, AcaoValidacao, FlagAtiva, "
    "FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao "
    "From RegraFormulario Order By CodRegra");
inline const QString kSelectParametros = QStringLiteral(
    "Select CodRegra, NomeParametro, DadosParametro, StatusTransacao From RegraFormularioParametro "
    "Order By CodRegra, NomeParametro");

// A stored rule row: code, program, rule name and the rest with plain values.
inline QString InsertRegra(int cod, const QString& programa, const QString& nome, int acao = 2, int ativa = 1,
                           int resultado = 0, int execucao = 0, int momento = 2) {
  return QStringLiteral(
             "Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, "
             "MensagemValidacao, AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, "
             "FlagComandoExecucao, MomentoValidacao) Values (%1, '%2', '%3', 'Obs %1', 'Select %1 From X', "
             "'Mensagem %1', %4, %5, %6, '', 1, %7, %8)")
      .arg(cod)
      .arg(programa, nome)
      .arg(acao)
      .arg(ativa)
      .arg(resultado)
      .arg(execucao)
      .arg(momento);
}

inline QString InsertParametro(int cod, const QString& nome, const QString& dados) {
  return QStringLiteral(
             "Insert Into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao) "
             "Values (%1, '%2', '%3', 1)")
      .arg(cod)
      .arg(nome, dados);
}

// The enabled state of BitBtnNovo, BitBtnConsulta, EditCodRegra, BitBtnExcluir; of the group
// "Exportar / importar"; and of export and import (as the user can reach them).
struct Estado {
  bool botoes;
  bool grupo;
  bool exportar;
  bool importar;
  bool operator==(const Estado&) const = default;
};
inline void PrintTo(const Estado& e, std::ostream* os) {
  *os << "{botoes " << e.botoes << ", grupo " << e.grupo << ", exportar " << e.exportar << ", importar " << e.importar
      << "}";
}

class EditorTest : public testing::Test {
 protected:
  // Statements run on the new database before the editor starts.
  virtual QStringList Extra() const { return {}; }

  void SetUp() override {
    start_ = std::make_unique<testsupport::EditorStartup>(Extra());
    ScriptedUi().boxes.clear();
    ScriptedUi().dialogs.clear();
  }
  void TearDown() override {
    EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
    start_.reset();
  }

  rules::TFormCadastroRegraFormulario& E() { return start_->Editor(); }
  testsupport::EditorStartup& Start() { return *start_; }
  QStringList Rows(const QString& select) { return start_->Rows(select); }
  QStringList Regras() { return Rows(kSelectRegra); }
  QStringList Parametros() { return Rows(kSelectParametros); }

  QPushButton* Botao(const char* name) { return E().Botao(name); }
  QCheckBox* Caixa(const char* name) { return E().CheckBox(name); }
  void Clicar(const char* button) {
    QPushButton* b = Botao(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Gives the control the focus and waits until it has it.
  static void Focar(QWidget* w) {
    w->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([w] { return w->hasFocus(); })) << w->objectName().toStdString();
  }
  // Types the text into the focused control, one key event per character (accents included).
  static void Digitar(QWidget* w, const QString& text) {
    Focar(w);
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &release);
    }
  }
  // Replaces the text of an edit as the user does: select all, type.
  static void Substituir(TAdvEdit* edit, const QString& text) {
    Focar(edit);
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    Digitar(edit, text);
  }
  static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

  // Loads a rule as the user does: the code typed into EditCodRegra, then Tab leaves the field.
  void CarregarPeloCodigo(int cod) {
    Substituir(E().EditCodRegra(), QString::number(cod));
    QTest::keyClick(E().EditCodRegra(), Qt::Key_Tab);
    ASSERT_FALSE(E().EditCodRegra()->hasFocus());
  }

  // Fills the rule fields of the screen.
  void PreencherRegra(const QString& programa, const QString& nome) {
    Digitar(E().EditPrograma(), programa);
    Digitar(E().EditNomeRegra(), nome);
  }

  // One entry through the entry fields and BitBtnIncluirParametro.
  void IncluirParametro(const QString& nome, int tipo = -1, const QString& objeto = QString(), bool retorna = false) {
    Substituir(E().EditNomeParametro(), nome);
    E().ComboBoxTipoParametro()->setCurrentIndex(tipo);
    Substituir(E().EditNomeObjeto(), objeto);
    Caixa("CheckBoxFlagRetornaValor")->setChecked(retorna);
    Clicar("BitBtnIncluirParametro");
  }

  // The parameter list as "name|type|object|flag" lines, in list order.
  QStringList Lista() {
    QStringList out;
    dataset::TClientDataSet* cds = E().CDSParametro;
    if (!cds->Active()) return out;
    for (int r = 0; r < cds->RecordCount(); ++r) {
      QStringList values;
      for (int f = 0; f < cds->FieldCount(); ++f) values << cds->CellText(r, f);
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }

  // Selects the entry of the list with that name (through the grid, as a click would).
  void SelecionarParametro(const QString& nome) {
    dataset::TDBGrid* grid = E().DBGridParametros();
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      if (grid->model()->index(r, 0).data().toString() == nome) {
        grid->setCurrentIndex(grid->model()->index(r, 0));
        ASSERT_EQ(E().CDSParametro->FieldByName(QStringLiteral("NomeParametro"))->AsString(), nome);
        return;
      }
    }
    FAIL() << "no entry " << nome.toStdString();
  }

  // The one box shown since the last call, checked in full.
  void EsperarCaixa(const QString& text, const QString& title, ui::TMsgDlgType icon = ui::TMsgDlgType::mtNone,
                    int buttons = ui::mbOK) {
    ASSERT_EQ(ScriptedUi().boxes.size(), 1u) << ScriptedUi().BoxTexts().join(QStringLiteral(" / ")).toStdString();
    const testsupport::ShownBox& b = ScriptedUi().boxes.front();
    EXPECT_EQ(b.text, text);
    EXPECT_EQ(b.title, title);
    EXPECT_EQ(b.icon, icon);
    EXPECT_EQ(b.buttons, buttons);
    ScriptedUi().boxes.clear();
  }

  Estado EstadoTela() {
    const bool botoes = Botao("BitBtnNovo")->isEnabled();
    EXPECT_EQ(Botao("BitBtnConsulta")->isEnabled(), botoes);
    EXPECT_EQ(E().EditCodRegra()->isEnabled(), botoes);
    EXPECT_EQ(Botao("BitBtnExcluir")->isEnabled(), botoes);
    for (const char* always : {"BitBtnGravar", "BitBtnCancelar", "BitBtnFechar"}) EXPECT_TRUE(Botao(always)->isEnabled());
    return {botoes, E().GroupBoxImpExp()->isEnabled(), Botao("BitBtnExportar")->isEnabled(),
            Botao("BitBtnImportar")->isEnabled()};
  }
  static constexpr Estado kVazio{true, false, false, false};
  static constexpr Estado kCarregada{true, true, true, false};
  static constexpr Estado kNova{false, true, false, true};

 private:
  std::unique_ptr<testsupport::EditorStartup> start_;
};


}  // namespace editortest
