// The check of the rule on screen from the editor: F9 wherever the focus is, and "Verificar
// comando" in the context menu of the command. The findings come in one box; the screen, the
// parameter list and the database stay as they were.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "EditorTest.h"
#include "support/BancoVerificacao.h"

namespace editortest {
namespace {

class EditorVerificar : public EditorTest {
 protected:
  QStringList Extra() const override { return testsupport::BancoVerificacao::Conteudo(); }

  // Waits for the one box of the check and answers it.
  testsupport::ShownBox CaixaDaVerificacao() {
    EXPECT_TRUE(testsupport::WaitFor([] { return !ScriptedUi().boxes.empty(); }));
    if (ScriptedUi().boxes.empty()) return {};
    EXPECT_EQ(ScriptedUi().boxes.size(), 1u) << ScriptedUi().BoxTexts().join(QStringLiteral(" / ")).toStdString();
    testsupport::ShownBox b = ScriptedUi().boxes.front();
    ScriptedUi().boxes.clear();
    EXPECT_EQ(b.title, QStringLiteral("Verificação"));
    EXPECT_EQ(b.buttons, ui::mbOK);
    return b;
  }
};

TEST_F(EditorVerificar, F9ChecksTheUnsavedRuleWhereverTheFocusIs) {
  Clicar("BitBtnNovo");
  PreencherRegra(QStringLiteral("Vendas"), QStringLiteral("Nova"));
  const QString comando = QStringLiteral("Select Nome From Cliente Where CodCliente = :Cliente and Empresa = :@Empresa");
  Digitar(E().MemoComandoSQL(), comando);
  IncluirParametro(QStringLiteral("Limite"), 2, QStringLiteral("EdtLimite"), true);
  const QStringList lista = Lista();
  const QStringList regras = Regras();

  for (QWidget* foco : std::initializer_list<QWidget*>{E().MemoComandoSQL(), E().EditPrograma(), E().DBGridParametros()}) {
    SCOPED_TRACE(foco->objectName().toStdString());
    Focar(foco);
    QTest::keyClick(foco, Qt::Key_F9);
    const testsupport::ShownBox b = CaixaDaVerificacao();
    EXPECT_EQ(b.icon, ui::TMsgDlgType::mtWarning);
    EXPECT_EQ(b.text.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Erro: O parâmetro :Cliente não está na lista de parâmetros da regra (linha "
                                          "1, coluna 45)."),
                           QStringLiteral("Erro: O parâmetro Limite está marcado como \"Retorna o Valor para o "
                                          "Formulário\", mas o comando não retorna uma coluna Limite: Informar no "
                                          "Comando um campo com o mesmo nome desse Parâmetro.")}));
    // The focus stays; the command's cursor goes to the first place found.
    EXPECT_TRUE(foco->hasFocus());
    EXPECT_EQ(E().MemoComandoSQL()->textCursor().position(), comando.indexOf(QStringLiteral(":Cliente")));
  }
  // Nothing else moved: the screen, the list, the state and the database.
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(), comando);
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Vendas"));
  EXPECT_EQ(Lista(), lista);
  EXPECT_TRUE(E().RegraNova);
  EXPECT_EQ(EstadoTela(), kNova);
  EXPECT_EQ(Regras(), regras);
}

TEST_F(EditorVerificar, ALoadedDemoRuleHasNoProblem) {
  CarregarPeloCodigo(2);
  ASSERT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite de crédito"));
  QTest::keyClick(E().MemoComandoSQL(), Qt::Key_F9);
  const testsupport::ShownBox b = CaixaDaVerificacao();
  EXPECT_EQ(b.text, QStringLiteral("Nenhum problema encontrado."));
  EXPECT_EQ(b.icon, ui::TMsgDlgType::mtNone);
  EXPECT_EQ(EstadoTela(), kCarregada);
}

// The item of the command's own context menu, picked with the mouse in the real menu.
TEST_F(EditorVerificar, ContextMenuOfTheCommandOffersTheCheck) {
  CarregarPeloCodigo(3);
  Caixa("CheckBoxComandoExecucao")->setChecked(false);  // the insert returns nothing: now an error
  QStringList itens;
  QTimer escolher;
  escolher.setInterval(20);
  QObject::connect(&escolher, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    escolher.stop();
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) itens << a->text().section(QLatin1Char('\t'), 0, 0);
    QAction* verificar = menu->findChild<QAction*>(QStringLiteral("ActionVerificarComando"));
    ASSERT_NE(verificar, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(verificar).center());
  });
  escolher.start();
  QWidget* area = E().MemoComandoSQL()->viewport();
  QContextMenuEvent evento(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(area, &evento);

  ASSERT_FALSE(itens.isEmpty());
  EXPECT_EQ(itens.last(), QStringLiteral("Verificar comando"));
  EXPECT_GT(itens.size(), 1);  // the memo's own items come first
  const testsupport::ShownBox b = CaixaDaVerificacao();
  EXPECT_EQ(b.text, QStringLiteral("Erro: O comando não retorna colunas, mas a regra não está marcada como "
                                   "\"Executar Comando sem retorno\"."));
}

}  // namespace
}  // namespace editortest
