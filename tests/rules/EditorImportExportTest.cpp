// Export of a loaded rule as the pair of packet files and import of such a pair into a new rule,
// then saved; which files an import reads.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "EditorTest.h"
#include "platform/crash/ErrorDisplay.h"
#include "platform/crash/ExceptionReport.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"

namespace editortest {
namespace {

// Every file of the folder, hidden ones included.
QStringList Arquivos(const QString& pasta) { return QDir(pasta).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// A parameter file as another tool (or a hand) may have written it: entries given as
// "name|type|object|flag".
void EscreverParametros(const QString& arquivo, const QStringList& entradas) {
  dataset::TClientDataSet lista;
  lista.FieldDefs().Add(QStringLiteral("NomeParametro"), driver::TFieldType::ftString, 100);
  lista.FieldDefs().Add(QStringLiteral("TipoParametro"), driver::TFieldType::ftString, 100);
  lista.FieldDefs().Add(QStringLiteral("NomeObjeto"), driver::TFieldType::ftString, 150);
  lista.FieldDefs().Add(QStringLiteral("FlagRetornaValor"), driver::TFieldType::ftString, 20);
  lista.CreateDataSet();
  for (const QString& entrada : entradas) {
    const QStringList v = entrada.split(QLatin1Char('|'));
    lista.Append();
    for (int i = 0; i < 4; ++i) lista.Fields(i)->SetAsString(v.value(i));
    lista.Post();
  }
  lista.SaveToFile(arquivo);
}

void Escrever(const QString& arquivo, const QByteArray& conteudo) {
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(conteudo);
}

using EditorExportar = EditorTest;

TEST_F(EditorExportar, ExportarEImportarNumaRegraNovaEGravar) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite"), 10, 1, 1, 0, 4));
  Start().Exec(InsertParametro(1, QStringLiteral("A"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtA#FlagRetornaValor=Sim#ValorFixo=#")));
  Start().Exec(InsertParametro(1, QStringLiteral("B"), QStringLiteral("TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")));
  QTemporaryDir pasta;

  // Changed on screen, not saved: the header file holds the stored row, the parameter file the
  // list as it is on screen.
  CarregarPeloCodigo(1);
  Substituir(E().EditPrograma(), QStringLiteral("Mudado"));
  SelecionarParametro(QStringLiteral("B"));
  Clicar("BitBtnExcluirParametro");
  IncluirParametro(QStringLiteral("C"), 3, QStringLiteral("EdtC"));
  ScriptedUi().saveFileNames.push_back(pasta.filePath(QStringLiteral("regra.ini")));
  Clicar("BitBtnExportar");
  EsperarCaixa(QStringLiteral("A Regra foi exportada com sucesso!"), QStringLiteral("Informação"));
  ASSERT_EQ(ScriptedUi().fileDialogs.size(), 1u);
  EXPECT_EQ(ScriptedUi().fileDialogs[0].filter, QStringLiteral("Arquivos Ini (*.ini)"));
  EXPECT_EQ(ScriptedUi().fileDialogs[0].defaultExtension, QStringLiteral("ini"));
  EXPECT_TRUE(ScriptedUi().fileDialogs[0].confirmOverwrite);
  EXPECT_TRUE(ScriptedUi().fileDialogs[0].pathMustExist);
  EXPECT_TRUE(ScriptedUi().fileDialogs[0].initialFileName.isEmpty());
  EXPECT_EQ(Arquivos(pasta.path()), (QStringList{"regra_RegraCab.ini", "regra_RegraParam.ini"}));
  // Nothing in the editor changes.
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Mudado"));
  EXPECT_EQ(EstadoTela(), kCarregada);

  Clicar("BitBtnNovo");
  ASSERT_EQ(E().EditCodRegra()->text(), QStringLiteral("2"));
  ScriptedUi().fileDialogs.clear();
  ScriptedUi().openFileNames.push_back(pasta.filePath(QStringLiteral("regra_RegraParam.ini")));
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  ASSERT_EQ(ScriptedUi().fileDialogs.size(), 1u);
  EXPECT_EQ(ScriptedUi().fileDialogs[0].filter, QStringLiteral("Extensão.ini (*.ini)"));
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("2"));
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Pedido"));
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite"));
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(), QStringLiteral("Select 1 From X"));
  EXPECT_EQ(Lista(), (QStringList{"A|2 - Integer|EdtA|Sim", "C|4 - DateTime|EdtC|"}));
  EXPECT_EQ(EstadoTela(), kNova);
  EXPECT_EQ(E().DBGridParametros()->model()->rowCount(), 2);

  // As on another installation: the exported rule is not stored there (its names would be refused).
  const QStringList exportada = Regras();
  Start().Exec(QStringLiteral("delete from RegraFormularioParametro"));
  Start().Exec(QStringLiteral("delete from RegraFormulario"));
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Cadastrada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(Regras(), QStringList{QStringLiteral("2") + exportada[0].mid(1)});
  EXPECT_EQ(Rows(QStringLiteral("select NomeParametro, DadosParametro from RegraFormularioParametro where CodRegra = 2 "
                                "order by 1")),
            (QStringList{"A|TipoParametro=2#NomeObjeto=EdtA#FlagRetornaValor=Sim#ValorFixo=#",
                         "C|TipoParametro=4#NomeObjeto=EdtC#FlagRetornaValor=#ValorFixo=#"}));
}

TEST_F(EditorExportar, NomesDosArquivosVemDaBaseEscolhida) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  CarregarPeloCodigo(1);
  struct Caso {
    const char* escolhido;
    QStringList arquivos;
  } casos[] = {
      {"regra.ini", {"regra_RegraCab.ini", "regra_RegraParam.ini"}},
      {"regra", {"regra_RegraCab.ini", "regra_RegraParam.ini"}},
      {"regra.v2.ini", {"regra.v2_RegraCab.ini", "regra.v2_RegraParam.ini"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.escolhido);
    QTemporaryDir pasta;
    ScriptedUi().saveFileNames.push_back(pasta.filePath(QString::fromLatin1(c.escolhido)));
    Clicar("BitBtnExportar");
    EXPECT_EQ(Arquivos(pasta.path()), c.arquivos);
    ScriptedUi().boxes.clear();
  }
  // Cancelling the dialog writes nothing and shows nothing.
  Clicar("BitBtnExportar");
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

TEST_F(EditorExportar, ParesDeNomeOcultoSaoImportadosEUmaBaseVaziaNaoEscreveParOculto) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  Start().Exec(InsertParametro(1, QStringLiteral("A"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtA#FlagRetornaValor=Sim#ValorFixo=#")));
  struct Caso {
    const char* escolhido;
    QStringList arquivos;
  } casos[] = {
      {".regra.ini", {".regra_RegraCab.ini", ".regra_RegraParam.ini"}},
      {".ini", {"_RegraCab.ini", "_RegraParam.ini"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.escolhido);
    QTemporaryDir pasta;
    CarregarPeloCodigo(1);
    ScriptedUi().saveFileNames.push_back(pasta.filePath(QString::fromLatin1(c.escolhido)));
    Clicar("BitBtnExportar");
    EsperarCaixa(QStringLiteral("A Regra foi exportada com sucesso!"), QStringLiteral("Informação"));
    EXPECT_EQ(Arquivos(pasta.path()), c.arquivos);

    Clicar("BitBtnNovo");
    ScriptedUi().openFileNames.push_back(pasta.filePath(c.arquivos[0]));
    Clicar("BitBtnImportar");
    EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
    EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite"));
    EXPECT_EQ(Lista(), QStringList{QStringLiteral("A|2 - Integer|EdtA|Sim")});
    Clicar("BitBtnCancelar");
    ScriptedUi().boxes.clear();
  }
}

namespace {

// Object names that cannot be stored and read back whole, as a parameter file may bring them.
class ObjetoImportado : public EditorTest, public testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(ObjetoImportado, ERecusadoComoODigitadoENadaSeGravaAteSerCorrigido) {
  const QString objeto = QString::fromUtf8(GetParam());
  const QString recusa = QStringLiteral("O Nome do Objeto não pode conter espaços nem o caractere #!");
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Limite")));
  QTemporaryDir pasta;
  CarregarPeloCodigo(1);
  ScriptedUi().saveFileNames.push_back(pasta.filePath(QStringLiteral("regra.ini")));
  Clicar("BitBtnExportar");
  ScriptedUi().boxes.clear();
  ASSERT_NO_FATAL_FAILURE(EscreverParametros(pasta.filePath(QStringLiteral("regra_RegraParam.ini")),
                                             {QStringLiteral("A|1 - String|EdtA|"),
                                              QStringLiteral("B|2 - Integer|%1|Sim").arg(objeto)}));
  // As on another installation: the exported rule is not stored there.
  Start().Exec(QStringLiteral("delete from RegraFormulario"));

  Clicar("BitBtnNovo");
  ScriptedUi().openFileNames.push_back(pasta.filePath(QStringLiteral("regra_RegraCab.ini")));
  Clicar("BitBtnImportar");
  EXPECT_EQ(ScriptedUi().BoxTexts(), (QStringList{QStringLiteral("A Regra foi importada com sucesso!"), recusa}));
  ASSERT_EQ(ScriptedUi().boxes.size(), 2u);
  EXPECT_EQ(ScriptedUi().boxes[1].title, QStringLiteral("Validação"));
  ScriptedUi().boxes.clear();
  // The entry waits in the entry fields for its correction.
  EXPECT_EQ(E().EditNomeParametro()->text(), QStringLiteral("B"));
  EXPECT_EQ(E().ComboBoxTipoParametro()->currentText(), QStringLiteral("2 - Integer"));
  EXPECT_EQ(E().EditNomeObjeto()->text(), objeto);
  EXPECT_TRUE(Caixa("CheckBoxFlagRetornaValor")->isChecked());
  EXPECT_TRUE(testsupport::WaitFor([&] { return E().EditNomeObjeto()->hasFocus(); }));

  // Saving is refused the same way while the entry stays as it came.
  Clicar("BitBtnGravar");
  EsperarCaixa(recusa, QStringLiteral("Validação"));
  EXPECT_TRUE(Regras().isEmpty());
  EXPECT_TRUE(Parametros().isEmpty());

  Substituir(E().EditNomeObjeto(), QStringLiteral("EdtB"));
  Clicar("BitBtnIncluirParametro");
  EXPECT_TRUE(ScriptedUi().boxes.empty());
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Cadastrada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(Rows(QStringLiteral("select NomeParametro, DadosParametro from RegraFormularioParametro order by 1")),
            (QStringList{"A|TipoParametro=1#NomeObjeto=EdtA#FlagRetornaValor=#ValorFixo=#",
                         "B|TipoParametro=2#NomeObjeto=EdtB#FlagRetornaValor=Sim#ValorFixo=#"}));
}

INSTANTIATE_TEST_SUITE_P(Nomes, ObjetoImportado, testing::Values("Edt Total", "Edt#1", "Edt\tX", " EdtC"),
                         [](const testing::TestParamInfo<const char*>& info) { return "row" + std::to_string(info.index); });

TEST_F(EditorExportar, ImportarSoLeOsArquivosDeRegra) {
  Start().Exec(InsertRegra(3, QStringLiteral("Pedido"), QStringLiteral("Sem parâmetros")));
  QTemporaryDir semRegra, semParametros;
  Escrever(semRegra.filePath(QStringLiteral("x_regracab.ini")), "lixo");
  Escrever(semRegra.filePath(QStringLiteral("outro.ini")), "lixo");
  Escrever(semRegra.filePath(QStringLiteral("y_RegraCab.txt")), "lixo");

  // A rule without parameters exports a parameter file without entries.
  CarregarPeloCodigo(3);
  ScriptedUi().saveFileNames.push_back(semParametros.filePath(QStringLiteral("r.ini")));
  Clicar("BitBtnExportar");
  ScriptedUi().boxes.clear();

  Clicar("BitBtnNovo");
  PreencherRegra(QStringLiteral("Digitado"), QStringLiteral("Na tela"));
  IncluirParametro(QStringLiteral("P"));
  const QStringList lista = Lista();

  // A folder without matching names, and a cancelled dialog: no message, nothing changes.
  ScriptedUi().openFileNames.push_back(semRegra.filePath(QStringLiteral("outro.ini")));
  Clicar("BitBtnImportar");
  Clicar("BitBtnImportar");
  EXPECT_TRUE(ScriptedUi().boxes.empty());
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Digitado"));
  EXPECT_EQ(Lista(), lista);

  ScriptedUi().openFileNames.push_back(semParametros.filePath(QStringLiteral("r_RegraCab.ini")));
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Sem parâmetros"));
  EXPECT_TRUE(Lista().isEmpty());
  EXPECT_EQ(EstadoTela(), kNova);
}

// A folder whose export files cannot be imported, prepared from a good export pair.
struct CasoRecusado {
  const char* nome;
  std::function<void(const QString& cabecalho, const QString& parametros)> estragar;
  const char* motivo;  // a part of the reason told
};

class ImportacaoRecusada : public EditorTest, public testing::WithParamInterface<CasoRecusado> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Reports go to a program folder of the test's own, as the crash tests keep them.
    sysutils::SetExecutableDirOverride(programa_.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(programa_.filePath(QStringLiteral("dados"))));
    crash::ForgetReportedErrors();
  }
  void TearDown() override {
    sysutils::SetExecutableDirOverride(QString());
    qunsetenv("XDG_DATA_HOME");
    EditorTest::TearDown();
  }
  // "Importar" pressed as the program's application object delivers a click: what escapes the
  // handler goes to the crash reporter, which writes bugreport.txt.
  void ImportarComoOPrograma() {
    try {
      E().BitBtnImportarClick();
    } catch (...) {
      crash::ShowException(std::current_exception(), QStringLiteral("BitBtnImportar"), true);
    }
  }
  bool HaRelatorio() const {
    return QFile::exists(programa_.filePath(QStringLiteral("bugreport.txt"))) ||
           QFile::exists(programa_.filePath(QStringLiteral("dados/zorv-regras/bugreport.txt")));
  }

  QTemporaryDir programa_;
};

// A packet of the layout of the other file of the pair, or of the right layout without a row.
void TrocarPor(const QString& destino, const QString& origem) {
  ASSERT_TRUE(QFile::remove(destino));
  ASSERT_TRUE(QFile::copy(origem, destino));
}

TEST_P(ImportacaoRecusada, DizOMotivoNumaCaixaDeErroEDeixaATelaComoEstava) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Exportada"), 10, 1, 1, 0, 4));
  Start().Exec(InsertParametro(1, QStringLiteral("A"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtA#FlagRetornaValor=Sim#ValorFixo=#")));
  QTemporaryDir pasta;
  CarregarPeloCodigo(1);
  ScriptedUi().saveFileNames.push_back(pasta.filePath(QStringLiteral("r.ini")));
  Clicar("BitBtnExportar");
  const QString cabecalho = pasta.filePath(QStringLiteral("r_RegraCab.ini"));
  const QString parametros = pasta.filePath(QStringLiteral("r_RegraParam.ini"));
  ASSERT_NO_FATAL_FAILURE(GetParam().estragar(cabecalho, parametros));

  // A new rule half typed, with boxes and a parameter of its own.
  Clicar("BitBtnNovo");
  PreencherRegra(QStringLiteral("Digitado"), QStringLiteral("Na tela"));
  Caixa("CheckBoxExclusao")->setChecked(true);
  IncluirParametro(QStringLiteral("P"), 1, QStringLiteral("EdtP"));
  ScriptedUi().boxes.clear();
  const QStringList antes = QStringList{E().EditPrograma()->text(), E().EditNomeRegra()->text(),
                                        E().EditMensagemValidacao()->text(), E().MemoComandoSQL()->toPlainText()} +
                            Lista();
  const bool exclusao = Caixa("CheckBoxExclusao")->isChecked();

  ScriptedUi().openFileNames.push_back(cabecalho);
  ImportarComoOPrograma();
  EXPECT_FALSE(HaRelatorio());
  EXPECT_TRUE(ScriptedUi().dialogs.empty()) << "the crash box was shown";
  ASSERT_EQ(ScriptedUi().boxes.size(), 1u) << ScriptedUi().BoxTexts().join(QStringLiteral(" / ")).toStdString();
  const testsupport::ShownBox& caixa = ScriptedUi().boxes.front();
  EXPECT_TRUE(caixa.text.startsWith(QStringLiteral("Não foi possível importar a regra: "))) << caixa.text.toStdString();
  EXPECT_TRUE(caixa.text.contains(QString::fromUtf8(GetParam().motivo))) << caixa.text.toStdString();
  EXPECT_EQ(caixa.title, QStringLiteral("Erro"));
  EXPECT_EQ(caixa.icon, ui::TMsgDlgType::mtError);
  EXPECT_EQ(caixa.buttons, ui::mbOK);

  const QStringList depois = QStringList{E().EditPrograma()->text(), E().EditNomeRegra()->text(),
                                         E().EditMensagemValidacao()->text(), E().MemoComandoSQL()->toPlainText()} +
                             Lista();
  EXPECT_EQ(depois, antes);
  EXPECT_EQ(Caixa("CheckBoxExclusao")->isChecked(), exclusao);
  EXPECT_EQ(EstadoTela(), kNova);
  // The screen is still the new rule's: it saves as typed.
  ScriptedUi().boxes.clear();
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Cadastrada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(Rows(QStringLiteral("Select Programa, NomeRegra From RegraFormulario Where CodRegra = 2")),
            QStringList{QStringLiteral("Digitado|Na tela")});
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ImportacaoRecusada,
    testing::Values(
        CasoRecusado{"CabecalhoVazio", [](const QString& cab, const QString&) { Escrever(cab, QByteArray()); },
                     "arquivo vazio"},
        CasoRecusado{"CabecalhoQueNaoEPacote", [](const QString& cab, const QString&) { Escrever(cab, "lixo"); },
                     "não é um pacote de dados"},
        CasoRecusado{"CabecalhoCortado",
                     [](const QString& cab, const QString&) {
                       QFile f(cab);
                       ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                       const QByteArray inteiro = f.readAll();
                       f.close();
                       Escrever(cab, inteiro.left(inteiro.size() / 2));
                     },
                     "r_RegraCab.ini"},
        // The header is good: it must not reach the screen when the list cannot be read.
        CasoRecusado{"ParametrosDanificados", [](const QString&, const QString& par) { Escrever(par, "lixo"); },
                     "r_RegraParam.ini"},
        CasoRecusado{"CabecalhoDeOutroLeiaute", [](const QString& cab, const QString& par) { TrocarPor(cab, par); },
                     "não é o cabeçalho de uma regra: falta o campo AcaoValidacao"},
        CasoRecusado{"ParametrosDeOutroLeiaute", [](const QString& cab, const QString& par) { TrocarPor(par, cab); },
                     "não é uma lista de parâmetros: falta o campo NomeParametro"},
        CasoRecusado{"CabecalhoSemRegra",
                     [](const QString& cab, const QString&) {
                       dataset::TClientDataSet vazio;
                       vazio.LoadFromFile(cab);
                       vazio.EmptyDataSet();
                       vazio.SaveToFile(cab);
                     },
                     "não traz nenhuma regra"},
        CasoRecusado{"MarcacaoQueNaoENumero",
                     [](const QString& cab, const QString&) {
                       dataset::TClientDataSet cabecalho;
                       for (const char* campo : {"AcaoValidacao", "FlagResultadoObrigatorio", "FlagAtiva",
                                                 "FlagComandoExecucao"})
                         cabecalho.FieldDefs().Add(QString::fromLatin1(campo), driver::TFieldType::ftInteger);
                       cabecalho.FieldDefs().Add(QStringLiteral("MomentoValidacao"), driver::TFieldType::ftString, 10);
                       cabecalho.CreateDataSet();
                       cabecalho.Append();
                       for (int i = 0; i < 4; ++i) cabecalho.Fields(i)->SetAsInteger(1);
                       cabecalho.Fields(4)->SetAsString(QStringLiteral("depois"));
                       cabecalho.Post();
                       cabecalho.SaveToFile(cab);
                     },
                     "campo MomentoValidacao"}),
    [](const testing::TestParamInfo<CasoRecusado>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace editortest
