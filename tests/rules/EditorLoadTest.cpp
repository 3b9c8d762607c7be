// Loading rules into the editor: by code when the focus leaves the code field, and through the
// rule browser (double click and "&Visualizar" alike); the browser's window, its columns and the
// client dataset it gives back to the connection slot.
#include <QHeaderView>

#include "EditorTest.h"
#include "dataaccess/UClassConexoes.h"
#include "rules/ConsultaRegraFormulario.h"

namespace editortest {
namespace {

using rules::TFormConsultaRegraFormulario;

// What the screen shows of a rule.
QStringList Tela(rules::TFormCadastroRegraFormulario& e) {
  // The code comes first, so a test can replace entry 0 alone and compare the rest; six texts and
  // then eight boxes make 14 entries.
  QStringList out{e.EditCodRegra()->text(), e.EditPrograma()->text(), e.EditNomeRegra()->text(),
                  e.MemoObservacoes()->toPlainText(), e.EditMensagemValidacao()->text(),
                  e.MemoComandoSQL()->toPlainText()};
  // The expected lists give their "x" and "-" marks in this order, so moving or adding a box here
  // means editing them too.
  for (const char* box : {"CheckBoxAntesGravar", "CheckBoxDepoisGravar", "CheckBoxInclusao", "CheckBoxAlteracao",
                          "CheckBoxExclusao", "CheckBoxResultadoObrigatorio", "CheckBoxAtivar",
                          "CheckBoxComandoExecucao"})
    out << (e.CheckBox(box)->isChecked() ? QStringLiteral("x") : QStringLiteral("-"));
  return out;
}

using EditorCarregar = EditorTest;

TEST_F(EditorCarregar, AoSairDoCodigoCarregaARegraEOsParametros) {
  // Action 3 checks only "Inclusão" (bit 0 is ignored); a flag of 2 reads unchecked; moment 6 both.
  Start().Exec(InsertRegra(4, QStringLiteral("Pedido"), QStringLiteral("Crédito"), 3, 2, 1, 1, 6));
  // A is complete, B writes its keys in another letter case and lacks two of them, and C has a
  // type number without a name. They load as "2 - Integer", "3 - Float" and an empty type; a
  // missing key reads as empty.
  Start().Exec(InsertParametro(4, QStringLiteral("A"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtA#FlagRetornaValor=Sim#ValorFixo=#")));
  Start().Exec(InsertParametro(4, QStringLiteral("B"), QStringLiteral("tipoparametro=3#NOMEOBJETO=x#")));
  Start().Exec(InsertParametro(4, QStringLiteral("C"), QStringLiteral("TipoParametro=7#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")));

  CarregarPeloCodigo(4);
  const QStringList carregada{"4", "Pedido", "Crédito", "Obs 4", "Mensagem 4", "Select 4 From X",
                              "x", "x", "x", "-", "-", "x", "-", "x"};
  EXPECT_EQ(Tela(E()), carregada);
  EXPECT_EQ(Lista(), (QStringList{"A|2 - Integer|EdtA|Sim", "B|3 - Float|x|", "C|||"}));
  EXPECT_EQ(EstadoTela(), kCarregada);
  EXPECT_FALSE(E().RegraNova);
  EXPECT_TRUE(E().EditPrograma()->hasFocus());

  // Leaving with 0 (Enter moves on as Tab does) changes nothing.
  Substituir(E().EditCodRegra(), QStringLiteral("0"));
  Enter(E().EditCodRegra());
  EXPECT_TRUE(E().EditPrograma()->hasFocus());
  // Only the typed 0 differs from the loaded screen: texts, boxes and the three parameters stay.
  QStringList semCodigo = carregada;
  semCodigo[0] = QStringLiteral("0");
  EXPECT_EQ(Tela(E()), semCodigo);
  EXPECT_EQ(Lista().size(), 3);

  // A code that is not stored empties every field and box, and export stays available.
  CarregarPeloCodigo(99);
  EXPECT_EQ(Tela(E()), (QStringList{"99", "", "", "", "", "", "-", "-", "-", "-", "-", "-", "-", "-"}));
  EXPECT_TRUE(Lista().isEmpty());
  EXPECT_EQ(EstadoTela(), kCarregada);
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

// A modal handler for the browser: picks the row and ends it the way `como` says, after recording
// what the window showed.
struct Visto {
  QString titulo;
  QSize tamanho;
  bool acima = false;
  QStringList colunas;
  // A handler that never ran leaves -1, which an empty grid (0 rows) cannot give.
  int linhas = -1;
  QString nome;  // the rule name in the chosen row
  // Starts at -1 because 0 is a real outcome: the browser gives it when there is no row to choose.
  int codigo = -1;
};

// The handler keeps copies of the two pointers, not of what they point to, so `visto` and `como`
// must outlive the dialog. Tests therefore declare a Visto before the click that opens the browser
// and pass string literals for `como`.
std::function<int(QDialog*)> Consultar(Visto* visto, int linha, const char* como) {
  return [=](QDialog* d) {
    auto* consulta = qobject_cast<TFormConsultaRegraFormulario*>(d);
    if (!consulta) {
      // ASSERT macros need a function returning void, so the failure is recorded here and the
      // foreign dialog is ended with a cancel.
      ADD_FAILURE() << "not the browser";
      return int(ui::mrCancel);
    }
    dataset::TDBGrid* grid = consulta->DBGridConsulta();
    visto->titulo = consulta->windowTitle();
    visto->tamanho = consulta->size();
    visto->acima = consulta->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      visto->colunas << grid->model()->headerData(c, Qt::Horizontal).toString() + QStringLiteral(":") +
                            QString::number(grid->horizontalHeader()->sectionSize(c));
    visto->linhas = grid->model()->rowCount();
    // With an empty grid no row passes this test, so no row is picked and `nome` stays empty.
    if (linha >= 0 && linha < visto->linhas) {
      grid->setCurrentIndex(grid->model()->index(linha, 1));
      visto->nome = grid->model()->index(linha, 2).data().toString();
    }
    const QString modo = QString::fromLatin1(como);
    if (modo == QStringLiteral("duplo")) {
      const QRect r = grid->visualRect(grid->model()->index(std::max(linha, 0), 1));
      // Item views take mouse events on their viewport, and visualRect gives its coordinates, so
      // the click goes there and not to the grid itself.
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    } else if (modo == QStringLiteral("visualizar")) {
      QTest::mouseClick(consulta->findChild<QPushButton*>(QStringLiteral("BitBtnVerPedido")), Qt::LeftButton);
    } else if (modo == QStringLiteral("fechar")) {
      QTest::mouseClick(consulta->findChild<QPushButton*>(QStringLiteral("BitBtnFechar")), Qt::LeftButton);
    } else {
      consulta->close();  // the title bar's close box
    }
    // Read only after the click or close above, because that is what settles the choice.
    visto->codigo = consulta->CodRegraSelecionada;
    // The handler does not decide the result: the mrOk or mrCancel the tests expect comes from the
    // window's own reaction to the click.
    return int(ui::mrNone);
  };
}

TEST_F(EditorCarregar, ConsultaPorDuploCliqueOuVisualizarDaOMesmoResultado) {
  for (int cod : {1, 2, 3}) Start().Exec(InsertRegra(cod, QStringLiteral("Programa %1").arg(cod), QStringLiteral("Regra %1").arg(cod)));
  Start().Exec(InsertParametro(2, QStringLiteral("P"), QStringLiteral("TipoParametro=1#NomeObjeto=Edt#FlagRetornaValor=#ValorFixo=#")));

  QStringList telas[2];
  const char* modos[] = {"duplo", "visualizar"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(modos[i]);
    Clicar("BitBtnCancelar");
    Visto visto;
    // Queued before the click, since the browser runs modally inside it. Rows count from 0, so row
    // 1 is rule 2.
    ScriptedUi().modalHandlers.push_back(Consultar(&visto, 1, modos[i]));
    Clicar("BitBtnConsulta");
    ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
    EXPECT_EQ(ScriptedUi().dialogs[0].result, ui::mrOk);
    // Emptied so that the next opening is again entry 0 of a list of one.
    ScriptedUi().dialogs.clear();
    EXPECT_EQ(visto.titulo, QStringLiteral("Consulta Regras de Formulario"));
    EXPECT_EQ(visto.tamanho, QSize(698, 244));
    EXPECT_TRUE(visto.acima);
    EXPECT_EQ(visto.colunas, (QStringList{"Cód. Regra:67", "Programa:92", "Nome Regra:114", "Observação:229",
                                          "Mensagem:186"}));
    EXPECT_EQ(visto.linhas, 3);
    EXPECT_EQ(visto.nome, QStringLiteral("Regra 2"));
    EXPECT_EQ(visto.codigo, 2);
    // Screen and parameter list in one list: 14 entries plus one for P, which is why last() below
    // is the parameter.
    telas[i] = Tela(E()) + Lista();
    EXPECT_EQ(EstadoTela(), kCarregada);
  }
  EXPECT_EQ(telas[0], telas[1]);
  EXPECT_EQ(telas[0].mid(0, 3), (QStringList{"2", "Programa 2", "Regra 2"}));
  EXPECT_EQ(telas[0].last(), QStringLiteral("P|1 - String|Edt|"));

  // Closing without a choice changes nothing on screen.
  for (const char* como : {"fechar", "x"}) {
    Visto visto;
    // Row 0 is not the rule on screen (rule 2), so a load after closing would show up in the
    // comparison.
    ScriptedUi().modalHandlers.push_back(Consultar(&visto, 0, como));
    Clicar("BitBtnConsulta");
    ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
    EXPECT_EQ(ScriptedUi().dialogs[0].result, ui::mrCancel);
    ScriptedUi().dialogs.clear();
    EXPECT_EQ(Tela(E()) + Lista(), telas[0]);
  }
}

TEST_F(EditorCarregar, ConsultaVaziaDevolveZeroENaoCarregaNada) {
  Visto visto;
  ScriptedUi().modalHandlers.push_back(Consultar(&visto, 0, "visualizar"));
  Clicar("BitBtnConsulta");
  EXPECT_EQ(visto.linhas, 0);
  EXPECT_EQ(visto.codigo, 0);
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
  // "&Visualizar" ends with mrOk even on an empty grid, so the editor cannot tell from the result
  // that nothing was chosen; the code 0 says so.
  EXPECT_EQ(ScriptedUi().dialogs[0].result, ui::mrOk);
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
  EXPECT_EQ(EstadoTela(), kVazio);
}

TEST_F(EditorCarregar, ConsultaDevolveSeuClientDataSetAoSlot) {
  Start().Exec(InsertRegra(1, QStringLiteral("P"), QStringLiteral("R")));
  dataaccess::TConexao& slot = dataaccess::VetorConexoes[0];
  const int abertas = slot.QueriesAbertas;  // the editor's two
  // Counts the entries marked as in use, as a check on QueriesAbertas that does not depend on that
  // counter.
  auto emUso = [&slot] {
    int n = 0;
    for (const auto& info : *slot.Queries) n += info->EmUso ? 1 : 0;
    return n;
  };
  EXPECT_EQ(emUso(), abertas);

  // The browser the program creates at start is never shown and obtains nothing.
  { TFormConsultaRegraFormulario oculta(&E()); }
  EXPECT_EQ(slot.QueriesAbertas, abertas);

  const char* modos[] = {"visualizar", "fechar", "duplo", "x"};
  // Each of the four ways to end the browser gets five turns. A dataset kept by one of them would
  // push the counts above `abertas` in its first turn, and the message `i` names the round.
  for (int i = 0; i < 20; ++i) {
    Visto visto;
    ScriptedUi().modalHandlers.push_back(Consultar(&visto, 0, modos[i % 4]));
    Clicar("BitBtnConsulta");
    EXPECT_EQ(visto.linhas, 1);
    EXPECT_EQ(slot.QueriesAbertas, abertas) << i;
    EXPECT_EQ(emUso(), abertas) << i;
    // The window must be gone from the editor's children, not merely hidden, or every consultation
    // would leave one behind.
    EXPECT_TRUE(E().findChildren<TFormConsultaRegraFormulario*>().isEmpty());
  }
  // The dialogs are not cleared in this loop, so each of the 20 rounds has left one entry.
  EXPECT_EQ(ScriptedUi().dialogs.size(), 20u);
}

}  // namespace
}  // namespace editortest
