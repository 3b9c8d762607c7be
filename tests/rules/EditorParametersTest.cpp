// The parameter area of the editor: entries added, changed, removed and added again before the
// save, and what the save then writes; names refused for the object; the fixed fields appended to
// the command; Enter moving the focus through the window, memos included.
#include "EditorTest.h"

namespace editortest {
namespace {

const QString kSimples = QStringLiteral("TipoParametro=%1#NomeObjeto=%2#FlagRetornaValor=%3#ValorFixo=#");

QString Dados(const QString& tipo, const QString& objeto = QString(), const QString& flag = QString()) {
  return kSimples.arg(tipo, objeto, flag);
}

using EditorParametros = EditorTest;

TEST_F(EditorParametros, IncluirNaoFazNadaSemCodigoOuSemNome) {
  IncluirParametro(QStringLiteral("Total"));  // state Empty: code "0"
  EXPECT_TRUE(Lista().isEmpty());
  Clicar("BitBtnNovo");
  IncluirParametro(QStringLiteral("   "), 1, QStringLiteral("Edt"));
  EXPECT_TRUE(Lista().isEmpty());
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

TEST_F(EditorParametros, IncluirAlterarRemoverEIncluirDeNovoAntesDeGravar) {
  Start().Exec(InsertRegra(5, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  for (const char* nome : {"Total", "Antigo", "Fica", "D''Avila"})
    Start().Exec(InsertParametro(5, QString::fromLatin1(nome), Dados(QStringLiteral("1"))));
  CarregarPeloCodigo(5);
  ASSERT_EQ(Lista().size(), 4);

  // Same name (colons removed): the entry is updated in place; another letter case is another entry.
  IncluirParametro(QStringLiteral(":Total"), 1, QStringLiteral("EdtTotal"), true);
  EXPECT_TRUE(E().EditNomeParametro()->text().isEmpty());
  EXPECT_TRUE(E().EditNomeObjeto()->text().isEmpty());
  EXPECT_EQ(E().ComboBoxTipoParametro()->currentIndex(), -1);
  EXPECT_TRUE(Caixa("CheckBoxFlagRetornaValor")->isChecked());  // keeps its state
  IncluirParametro(QStringLiteral("total"));
  IncluirParametro(QStringLiteral("a:b:"), 2);
  IncluirParametro(QStringLiteral("O'Brien"), 3, QStringLiteral("EdtNome"));
  EXPECT_EQ(Lista(), (QStringList{"Total|2 - Integer|EdtTotal|Sim", "Antigo|1 - String||", "Fica|1 - String||",
                                  "D'Avila|1 - String||", "total|||", "ab|3 - Float||", "O'Brien|4 - DateTime|EdtNome|"}));

  // Changing an entry: double click copies it into the entry fields, then include again.
  SelecionarParametro(QStringLiteral("Total"));
  E().DBGridParametrosDblClick();
  EXPECT_EQ(E().EditNomeParametro()->text(), QStringLiteral("Total"));
  EXPECT_EQ(E().ComboBoxTipoParametro()->currentText(), QStringLiteral("2 - Integer"));
  EXPECT_EQ(E().EditNomeObjeto()->text(), QStringLiteral("EdtTotal"));
  EXPECT_TRUE(Caixa("CheckBoxFlagRetornaValor")->isChecked());
  E().ComboBoxTipoParametro()->setCurrentIndex(0);
  Clicar("BitBtnIncluirParametro");
  SelecionarParametro(QStringLiteral("total"));
  E().DBGridParametrosDblClick();
  EXPECT_EQ(E().ComboBoxTipoParametro()->currentIndex(), -1);  // an empty type selects nothing
  EXPECT_FALSE(Caixa("CheckBoxFlagRetornaValor")->isChecked());

  // Removed: one stored, one with a quote, one never saved; one removed and added again.
  for (const char* nome : {"Antigo", "D'Avila", "ab", "Fica"}) {
    SelecionarParametro(QString::fromLatin1(nome));
    Clicar("BitBtnExcluirParametro");
  }
  EXPECT_EQ(E().ParametrosExcluidos, (QStringList{"Antigo", "D'Avila", "ab", "Fica"}));
  IncluirParametro(QStringLiteral("Fica"), 1);
  EXPECT_EQ(E().ParametrosExcluidos, (QStringList{"Antigo", "D'Avila", "ab"}));

  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Alterada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(Parametros(), (QStringList{"5|Fica|" + Dados("2") + "|1", "5|O'Brien|" + Dados("4", "EdtNome") + "|1",
                                       "5|Total|" + Dados("1", "EdtTotal", "Sim") + "|1", "5|total|" + Dados("") + "|1"}));
}

TEST_F(EditorParametros, NomeDoObjetoQueNaoVoltariaERecusado) {
  Clicar("BitBtnNovo");
  for (const QString& objeto : {QStringLiteral("Edt Total"), QStringLiteral("Edt#Total"), QStringLiteral(" Edt"),
                                QStringLiteral("Edt\tA"), QStringLiteral("Edt") + QChar(1)}) {
    SCOPED_TRACE(objeto.toStdString());
    E().EditNomeParametro()->setText(QStringLiteral("Total"));
    E().EditNomeObjeto()->setText(objeto);
    Clicar("BitBtnIncluirParametro");
    EsperarCaixa(QStringLiteral("O Nome do Objeto não pode conter espaços nem o caractere #!"), QStringLiteral("Validação"));
    EXPECT_TRUE(E().EditNomeObjeto()->hasFocus());
    EXPECT_TRUE(Lista().isEmpty());
    EXPECT_EQ(E().EditNomeParametro()->text(), QStringLiteral("Total"));
  }
  // Longer names are kept to 150 characters.
  const QString longo = QString(160, QLatin1Char('x'));
  IncluirParametro(QStringLiteral("Total"), 0, longo);
  EXPECT_TRUE(ScriptedUi().boxes.empty());
  EXPECT_EQ(Lista(), QStringList{"Total|1 - String|" + longo.left(150) + "|"});
}

TEST_F(EditorParametros, RemoverNaRegra5ECarregar6NaoApagaNadaDe6) {
  for (int cod : {5, 6}) Start().Exec(InsertRegra(cod, QStringLiteral("Pedido"), QStringLiteral("Regra %1").arg(cod)));
  Start().Exec(InsertParametro(5, QStringLiteral("X"), Dados(QStringLiteral("1"))));
  // A stored text with a fixed value and keys of its own comes back in the plain form.
  Start().Exec(InsertParametro(6, QStringLiteral("X"),
                               QStringLiteral("TipoParametro=2#NomeObjeto=Edt#FlagRetornaValor=Sim#ValorFixo=abc#Outra=1#")));
  CarregarPeloCodigo(5);
  SelecionarParametro(QStringLiteral("X"));
  Clicar("BitBtnExcluirParametro");
  CarregarPeloCodigo(6);
  EXPECT_TRUE(E().ParametrosExcluidos.isEmpty());
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Alterada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(Parametros(), (QStringList{"5|X|" + Dados("1") + "|1", "6|X|" + Dados("2", "Edt", "Sim") + "|1"}));
}

TEST_F(EditorParametros, CamposFixosPeloMouseEPelasSetas) {
  Clicar("BitBtnNovo");
  Digitar(E().MemoComandoSQL(), QStringLiteral("Select 1 From T Where E = "));
  E().MemoComandoSQL()->moveCursor(QTextCursor::Start);  // the cursor's place does not matter
  QListWidget* lista = E().ListBoxCampos();
  EXPECT_EQ(lista->count(), 3);

  QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(1)).center());
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(), QStringLiteral("Select 1 From T Where E = :@EmpresaEstoque"));

  // One reference per item reached with the arrow keys.
  ASSERT_TRUE(lista->hasFocus());
  QTest::keyClick(lista, Qt::Key_Down);
  QTest::keyClick(lista, Qt::Key_Up);
  QTest::keyClick(lista, Qt::Key_Up);
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(),
            QStringLiteral("Select 1 From T Where E = :@EmpresaEstoque:@Usuario:@EmpresaEstoque:@Empresa"));
}

TEST_F(EditorParametros, EnterPercorreAOrdemDeFocoSemQuebrarLinhaNosMemos) {
  Clicar("BitBtnNovo");
  Digitar(E().MemoObservacoes(), QStringLiteral("abc"));
  Digitar(E().MemoComandoSQL(), QStringLiteral("Select"));
  const char* ordem[] = {"EditPrograma",          "EditNomeRegra",          "MemoObservacoes",  "EditMensagemValidacao",
                         "MemoComandoSQL",        "CheckBoxAntesGravar",    "CheckBoxDepoisGravar",
                         "CheckBoxInclusao",      "CheckBoxAlteracao",      "CheckBoxExclusao",
                         "CheckBoxResultadoObrigatorio", "CheckBoxAtivar", "CheckBoxComandoExecucao",
                         "ListBoxCampos",         "EditNomeParametro"};
  Focar(E().EditPrograma());
  for (size_t i = 0; i + 1 < std::size(ordem); ++i) {
    QWidget* atual = QApplication::focusWidget();
    ASSERT_EQ(atual->objectName(), QString::fromLatin1(ordem[i]));
    Enter(atual);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(ordem[i + 1]));
  }
  // No line break in the memos, and passing through the fixed-field list appends nothing.
  EXPECT_EQ(E().MemoObservacoes()->toPlainText(), QStringLiteral("abc"));
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(), QStringLiteral("Select"));
  EXPECT_FALSE(Caixa("CheckBoxAntesGravar")->isChecked());
}

}  // namespace
}  // namespace editortest
