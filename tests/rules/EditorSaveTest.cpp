// Saving and deleting rules through the editor's buttons, checked row by row in the database: the
// insert and update of the rule row, the validations, the duplicate check, the refusal of a code
// that is not stored, the delete question, and that a failure in the middle of a save or a delete
// leaves both tables as they were and the screen ready to try again.
#include "EditorTest.h"

namespace editortest {
namespace {

// Each test clicks through the rule editor and compares snapshots of both tables with the text of
// the message box. Regras and Parametros return every row as one bar-separated line, so a single
// wrong column fails the comparison. EsperarCaixa demands exactly one recorded box and then
// empties the record, so it has to run between two clicks that each show a box. Answers to
// questions are queued before the click that asks them. The failure tests use a trigger that rows
// in a helper table switch on and off, which lets the same screen be saved or deleted twice.
const QString kCadastrada = QStringLiteral("A Regra foi Cadastrada com sucesso!");
const QString kAlterada = QStringLiteral("A Regra foi Alterada com sucesso!");
const QString kValidacao = QStringLiteral("Validação");

using EditorGravar = EditorTest;

TEST_F(EditorGravar, NovaRegraGravadaComTodasAsColunas) {
  EXPECT_EQ(EstadoTela(), kVazio);
  Clicar("BitBtnNovo");
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("1"));  // empty table
  EXPECT_TRUE(E().EditPrograma()->hasFocus());
  EXPECT_TRUE(E().RegraNova);
  EXPECT_EQ(EstadoTela(), kNova);

  PreencherRegra(QStringLiteral("Cadastro Cliente"), QStringLiteral("Limite de crédito"));
  // The line break and the quotes are there to show that the remarks reach the column unchanged
  // and do not break the statement that writes them.
  E().MemoObservacoes()->setPlainText(QStringLiteral("Linha 1\nLinha 2 com 'aspas'"));
  Digitar(E().EditMensagemValidacao(), QStringLiteral("Crédito insuficiente"));
  Digitar(E().MemoComandoSQL(), QStringLiteral("Select 1 From Cliente Where CodCliente = :CodCliente"));
  for (const char* box : {"CheckBoxAntesGravar", "CheckBoxDepoisGravar", "CheckBoxInclusao", "CheckBoxExclusao",
                          "CheckBoxAtivar", "CheckBoxComandoExecucao"})
    Caixa(box)->setChecked(true);
  // The second argument is the combo box index, and the stored type is one higher: index 1 is
  // expected below as TipoParametro=2.
  IncluirParametro(QStringLiteral("CodCliente"), 1, QStringLiteral("EdtCodCliente"), true);
  // With the default index -1 no type is selected, so this entry is stored with its name and four
  // empty values.
  IncluirParametro(QStringLiteral("Total"));
  Clicar("BitBtnGravar");

  EsperarCaixa(kCadastrada, QStringLiteral("Confirmação"));
  // The values follow the column order of kSelectRegra. After the message come AcaoValidacao 10,
  // FlagAtiva 1, FlagResultadoObrigatorio 0, an empty DadosRegra, StatusTransacao 1,
  // FlagComandoExecucao 1 and MomentoValidacao 6.
  EXPECT_EQ(Regras(), QStringList{QStringLiteral(
                          "1|Cadastro Cliente|Limite de crédito|Linha 1\nLinha 2 com 'aspas'|Select 1 From Cliente "
                          "Where CodCliente = :CodCliente|Crédito insuficiente|10|1|0||1|1|6")});
  EXPECT_EQ(Parametros(),
            (QStringList{QStringLiteral("1|CodCliente|TipoParametro=2#NomeObjeto=EdtCodCliente#FlagRetornaValor=Sim#ValorFixo=#|1"),
                         QStringLiteral("1|Total|TipoParametro=#NomeObjeto=#FlagRetornaValor=#ValorFixo=#|1")}));

  // Back to the state Empty, with "0" in the code and the focus there.
  EXPECT_EQ(EstadoTela(), kVazio);
  EXPECT_FALSE(E().RegraNova);
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
  EXPECT_TRUE(E().EditCodRegra()->hasFocus());
  EXPECT_TRUE(E().EditPrograma()->text().isEmpty());
  EXPECT_TRUE(E().MemoComandoSQL()->toPlainText().isEmpty());
  EXPECT_FALSE(Caixa("CheckBoxAtivar")->isChecked());
  // Lista gives an empty result both for a closed dataset and for an open one without rows, so
  // this accepts either way of clearing the list.
  EXPECT_TRUE(Lista().isEmpty());
}

// The proposed code comes from the highest stored code and not from the row count or the first
// gap: with 3 and 7 stored it is 8, not 3 or 4.
TEST_F(EditorGravar, ProximoCodigoEOMaiorMaisUm) {
  Start().Exec(InsertRegra(3, QStringLiteral("P"), QStringLiteral("Três")));
  Start().Exec(InsertRegra(7, QStringLiteral("P"), QStringLiteral("Sete")));
  Clicar("BitBtnNovo");
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("8"));
  EXPECT_EQ(E().EditCodRegra()->advGetInteiro(), 8);
}

// The program is checked before the rule name, so the first case, with both empty, reports only
// the program. Text made of spaces counts as empty.
TEST_F(EditorGravar, CamposObrigatoriosRecusadosComFoco) {
  struct Caso {
    const char* programa;
    const char* nome;
    const char* mensagem;
    const char* foco;
  } casos[] = {
      {"", "", "O Nome do Programa deve ser informado!", "EditPrograma"},
      {"   ", "Regra", "O Nome do Programa deve ser informado!", "EditPrograma"},
      {"Programa", "", "O Nome da Regra deve ser informado!", "EditNomeRegra"},
      {"Programa", "  ", "O Nome da Regra deve ser informado!", "EditNomeRegra"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensagem);
    Clicar("BitBtnNovo");
    PreencherRegra(QString::fromUtf8(c.programa), QString::fromUtf8(c.nome));
    // The focus is moved away first, so that finding it on the refused field proves the save put
    // it there. Without this the name edit would still hold it from the typing, and the name cases
    // would pass by themselves.
    Focar(E().MemoComandoSQL());
    Clicar("BitBtnGravar");
    EsperarCaixa(QString::fromUtf8(c.mensagem), kValidacao);
    EXPECT_TRUE(E().findChild<QWidget*>(QString::fromLatin1(c.foco))->hasFocus());
    // A refused save leaves the screen and the state as they were.
    EXPECT_EQ(EstadoTela(), kNova);
    EXPECT_EQ(E().EditPrograma()->text(), QString::fromUtf8(c.programa).trimmed());  // the edit trims on exit
    // BitBtnNovo is disabled while a new rule is on screen, so the next round can only start after
    // a cancel.
    Clicar("BitBtnCancelar");
  }
  EXPECT_TRUE(Regras().isEmpty());
}

TEST_F(EditorGravar, NomesRepetidosSoSaoRecusadosNaRegraNova) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  // This row leaves five columns out and gives others values that the save is expected to replace,
  // so that the later comparison shows which columns the update writes.
  Start().Exec(QStringLiteral(
      "Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, AcaoValidacao, FlagAtiva, DadosRegra, "
      "StatusTransacao, MomentoValidacao) Values (2, 'Pedido', 'Outra', 14, 2, 'antigo', 0, 7)"));
  const QStringList antes = Regras();

  Clicar("BitBtnNovo");
  PreencherRegra(QStringLiteral("Pedido"), QStringLiteral("Limite"));
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("Não é possível gravar essa Regra.\nJá existe uma regra cadastrada com esse Nome de "
                              "Regra e Programa!"),
               kValidacao);
  EXPECT_TRUE(E().EditPrograma()->hasFocus());
  EXPECT_EQ(EstadoTela(), kNova);
  EXPECT_EQ(Regras(), antes);

  // A loaded rule may take the names of another stored rule; the update rewrites every column.
  Clicar("BitBtnCancelar");
  // The code field is enabled again only after the cancel, so the load has to come after it.
  CarregarPeloCodigo(2);
  EXPECT_EQ(EstadoTela(), kCarregada);
  Substituir(E().EditNomeRegra(), QStringLiteral("Limite"));
  Clicar("BitBtnGravar");
  EsperarCaixa(kAlterada, QStringLiteral("Confirmação"));
  // From the raw row, AcaoValidacao 14 survives the round trip, while FlagAtiva goes from 2 to 0,
  // DadosRegra from 'antigo' to empty, StatusTransacao from 0 to 1 and MomentoValidacao from 7 to
  // 6. The columns left out become empty text or 0.
  EXPECT_EQ(Regras(), (QStringList{antes[0], QStringLiteral("2|Pedido|Limite||||14|0|0||1|0|6")}));
  EXPECT_EQ(EstadoTela(), kVazio);
}

// Outside the new-rule state a save needs a stored row under the code on screen; it must not turn
// into an insert. The parameter table is compared too, because the first case also adds an entry
// to the list.
TEST_F(EditorGravar, CodigoNaoCadastradoNaoEGravado) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  Start().Exec(InsertParametro(1, QStringLiteral("A"), QStringLiteral("TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")));
  const QStringList regras = Regras();
  const QStringList parametros = Parametros();

  struct Caso {
    const char* nome;
    std::function<void()> preparar;
  } casos[] = {
      {"a code typed that was never stored",
       [&] {
         CarregarPeloCodigo(99);
         PreencherRegra(QStringLiteral("Pedido"), QStringLiteral("Nova"));
         IncluirParametro(QStringLiteral("B"));
       }},
      {"a loaded rule whose code was changed to 0",
       [&] {
         CarregarPeloCodigo(1);
         // Leaving the code field with 0 does not clear the fields of the loaded rule. The
         // assertion after it secures that premise, since otherwise the save would be refused for
         // an empty name instead.
         CarregarPeloCodigo(0);
         ASSERT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite"));
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.preparar();
    // Boxes shown during the preparation are dropped, because EsperarCaixa accepts only one.
    ScriptedUi().boxes.clear();
    Clicar("BitBtnGravar");
    EsperarCaixa(QStringLiteral("Não é possível gravar essa Regra.\nNão existe regra cadastrada com esse Código!"),
                 kValidacao);
    EXPECT_TRUE(E().EditCodRegra()->hasFocus());
    EXPECT_EQ(Regras(), regras);
    EXPECT_EQ(Parametros(), parametros);
    EXPECT_FALSE(E().EditNomeRegra()->text().isEmpty());  // the screen is kept
    Clicar("BitBtnCancelar");
  }
}

TEST_F(EditorGravar, ExcluirPerguntaEApagaARegraESeusParametros) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  Start().Exec(InsertRegra(2, QStringLiteral("Pedido"), QStringLiteral("Outra")));
  for (int cod : {1, 2})
    for (const char* nome : {"A", "B"})
      Start().Exec(InsertParametro(cod, QString::fromLatin1(nome), QStringLiteral("TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")));
  const QStringList regras = Regras();
  const QStringList parametros = Parametros();

  // No: nothing changes in the database, and the screen is cleared all the same.
  CarregarPeloCodigo(1);
  // The answer must be waiting before the click, because the question is shown and answered while
  // the click is being handled.
  ScriptedUi().boxAnswers.push_back(ui::mrNo);
  Clicar("BitBtnExcluir");
  EsperarCaixa(QStringLiteral("Deseja realmente excluir essa Regra de Validação?"), QStringLiteral("Atenção"),
               ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo);
  EXPECT_EQ(Regras(), regras);
  EXPECT_EQ(Parametros(), parametros);
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
  EXPECT_TRUE(E().EditNomeRegra()->text().isEmpty());
  EXPECT_TRUE(Lista().isEmpty());
  EXPECT_EQ(EstadoTela(), kVazio);
  EXPECT_TRUE(E().EditCodRegra()->hasFocus());

  // Yes: the rule row and its parameter rows go; the other rule stays.
  CarregarPeloCodigo(1);
  ScriptedUi().boxAnswers.push_back(ui::mrYes);
  Clicar("BitBtnExcluir");
  // The question is the only box: a successful delete shows no confirmation.
  EXPECT_EQ(ScriptedUi().boxes.size(), 1u);
  EXPECT_EQ(Regras(), QStringList{regras[1]});
  // The rows are ordered by code and name, so the first two belong to rule 1 and mid(2) leaves
  // exactly A and B of rule 2.
  EXPECT_EQ(Parametros(), parametros.mid(2));
  EXPECT_EQ(EstadoTela(), kVazio);
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
}

// The steps share one editor and each starts from the state the previous one left, so their order
// matters. A code that is not stored gives the same state as a loaded rule, and the cancel is what
// makes the second new rule possible.
TEST_F(EditorGravar, EstadosEBotoes) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  struct Passo {
    const char* nome;
    std::function<void()> acao;
    Estado estado;
  } passos[] = {
      {"leaving the code with 0", [&] { CarregarPeloCodigo(0); }, kVazio},
      {"loading a rule", [&] { CarregarPeloCodigo(1); }, kCarregada},
      {"loading a code that is not stored", [&] { CarregarPeloCodigo(5); }, kCarregada},
      {"new rule", [&] { Clicar("BitBtnNovo"); }, kNova},
      {"cancel", [&] { Clicar("BitBtnCancelar"); }, kVazio},
      {"new rule again", [&] { Clicar("BitBtnNovo"); }, kNova},
  };
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.nome);
    p.acao();
    EXPECT_EQ(EstadoTela(), p.estado);
  }
}

// A trigger that fails for the parameter names listed in FalhaTeste: the failure comes in the
// middle of a save or a delete, after the rule row was written or deleted.
class EditorFalha : public EditorTest {
 protected:
  // The trigger stays silent while FalhaTeste is empty, so the two parameters below can be
  // inserted and a test arms it by adding a name. On a delete only the old row has values, hence
  // the choice between old and new. Rule 5 is the only stored rule, which makes 6 the next free
  // code.
  QStringList Extra() const override {
    return {QStringLiteral("create table FalhaTeste (Nome varchar(100))"),
            QStringLiteral("create exception ErroInjetado 'Falha injetada no parametro'"),
            QStringLiteral("create trigger TrgFalhaTeste for RegraFormularioParametro before insert or update or delete "
                           "as begin "
                           "  if (exists(select 1 from FalhaTeste "
                           "             where Nome = iif(deleting, old.NomeParametro, new.NomeParametro))) then "
                           "    exception ErroInjetado; "
                           "end"),
            InsertRegra(5, QStringLiteral("Pedido"), QStringLiteral("Limite")),
            InsertParametro(5, QStringLiteral("A"), QStringLiteral("TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")),
            InsertParametro(5, QStringLiteral("B"), QStringLiteral("TipoParametro=2#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"))};
  }
  // Only a part of the text is compared, since the message may carry more than the exception's own
  // words. Like EsperarCaixa it empties the record, so a retry starts with no boxes.
  void EsperarErroInjetado() {
    ASSERT_EQ(ScriptedUi().boxes.size(), 1u) << ScriptedUi().BoxTexts().join(QStringLiteral(" / ")).toStdString();
    const testsupport::ShownBox b = ScriptedUi().boxes.front();
    EXPECT_TRUE(b.text.contains(QStringLiteral("Falha injetada no parametro"))) << b.text.toStdString();
    EXPECT_EQ(b.title, QStringLiteral("Erro"));
    EXPECT_EQ(b.icon, ui::TMsgDlgType::mtError);
    ScriptedUi().boxes.clear();
  }
};

TEST_F(EditorFalha, FalhaAoGravarNovaRegraNaoDeixaNadaEGravarDeNovoFunciona) {
  const QStringList regras = Regras();
  const QStringList parametros = Parametros();
  // The middle one of three names is refused, so a save that writes them in list order has already
  // inserted the rule and P1 when it fails. Both must be rolled back.
  Start().Exec(QStringLiteral("insert into FalhaTeste values ('P2')"));
  Clicar("BitBtnNovo");
  PreencherRegra(QStringLiteral("Pedido"), QStringLiteral("Nova"));
  for (const char* nome : {"P1", "P2", "P3"}) IncluirParametro(QString::fromLatin1(nome), 0);
  Clicar("BitBtnGravar");
  EsperarErroInjetado();
  EXPECT_EQ(Regras(), regras);
  EXPECT_EQ(Parametros(), parametros);
  // Screen and state kept.
  EXPECT_TRUE(E().RegraNova);
  EXPECT_EQ(EstadoTela(), kNova);
  EXPECT_EQ(E().EditCodRegra()->advGetInteiro(), 6);
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Nova"));
  EXPECT_EQ(Lista().size(), 3);

  // Emptying the table disarms the trigger; the second click then saves the screen as it stands,
  // with nothing typed again.
  Start().Exec(QStringLiteral("delete from FalhaTeste"));
  Clicar("BitBtnGravar");
  EsperarCaixa(kCadastrada, QStringLiteral("Confirmação"));
  EXPECT_EQ(Regras().size(), 2);
  EXPECT_EQ(Regras()[1], QStringLiteral("6|Pedido|Nova||||0|0|0||1|0|0"));
  // Exactly three rows show that the first attempt left no P1 behind and that the retry did not
  // lose or repeat an entry.
  EXPECT_EQ(Rows(QStringLiteral("select NomeParametro from RegraFormularioParametro where CodRegra = 6 order by 1")),
            (QStringList{"P1", "P2", "P3"}));
}

TEST_F(EditorFalha, FalhaAoAlterarRegraCarregadaNaoMudaNada) {
  const QStringList regras = Regras();
  const QStringList parametros = Parametros();
  Start().Exec(QStringLiteral("insert into FalhaTeste values ('C')"));
  CarregarPeloCodigo(5);
  Substituir(E().EditNomeRegra(), QStringLiteral("Limite novo"));
  // The removal button acts on the current entry of the list, so the entry has to be selected
  // first.
  SelecionarParametro(QStringLiteral("A"));
  Clicar("BitBtnExcluirParametro");
  IncluirParametro(QStringLiteral("C"), 2);
  Clicar("BitBtnGravar");
  EsperarErroInjetado();
  EXPECT_EQ(Regras(), regras);
  EXPECT_EQ(Parametros(), parametros);
  EXPECT_EQ(EstadoTela(), kCarregada);
  // The names removed on screen must outlast the failed save. If the list were emptied, the retry
  // would no longer know about A and its row would stay in the database.
  EXPECT_EQ(E().ParametrosExcluidos, QStringList{"A"});

  Start().Exec(QStringLiteral("delete from FalhaTeste"));
  Clicar("BitBtnGravar");
  EsperarCaixa(kAlterada, QStringLiteral("Confirmação"));
  EXPECT_EQ(Rows(QStringLiteral("select NomeRegra from RegraFormulario")), QStringList{"Limite novo"});
  // The retry applies all the pending changes together: A is gone, B is untouched, and C, added
  // with combo index 2, is stored with type 3.
  EXPECT_EQ(Parametros(),
            (QStringList{QStringLiteral("5|B|TipoParametro=2#NomeObjeto=#FlagRetornaValor=#ValorFixo=#|1"),
                         QStringLiteral("5|C|TipoParametro=3#NomeObjeto=#FlagRetornaValor=#ValorFixo=#|1")}));
}

TEST_F(EditorFalha, FalhaAoExcluirDeixaAsDuasTabelas) {
  const QStringList regras = Regras();
  const QStringList parametros = Parametros();
  Start().Exec(QStringLiteral("insert into FalhaTeste values ('B')"));
  CarregarPeloCodigo(5);
  ScriptedUi().boxAnswers.push_back(ui::mrYes);
  Clicar("BitBtnExcluir");
  // The question comes first and the error second. Once the question is taken out, the error is
  // the single box that EsperarErroInjetado requires.
  ASSERT_EQ(ScriptedUi().boxes.size(), 2u);
  ScriptedUi().boxes.erase(ScriptedUi().boxes.begin());  // the question
  EsperarErroInjetado();
  EXPECT_EQ(Regras(), regras);
  EXPECT_EQ(Parametros(), parametros);
  // The rule stays on screen; deleting again once the cause is gone works.
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite"));
  Start().Exec(QStringLiteral("delete from FalhaTeste"));
  // The first answer was used up by the failed attempt, so the second question needs one of its
  // own.
  ScriptedUi().boxAnswers.push_back(ui::mrYes);
  Clicar("BitBtnExcluir");
  EXPECT_EQ(ScriptedUi().boxes.size(), 1u);
  EXPECT_TRUE(Regras().isEmpty());
  EXPECT_TRUE(Parametros().isEmpty());
}

}  // namespace
}  // namespace editortest
