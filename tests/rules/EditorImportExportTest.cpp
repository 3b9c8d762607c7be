// Export of a loaded rule as the pair of packet files and import of such a pair into a new rule,
// then saved; which files an import reads.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "EditorTest.h"
#include "platform/sysutils/Exception.h"

namespace editortest {
namespace {

QStringList Arquivos(const QString& pasta) { return QDir(pasta).entryList(QDir::Files, QDir::Name); }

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

TEST_F(EditorExportar, ImportarSoLeOsArquivosDeRegra) {
  Start().Exec(InsertRegra(3, QStringLiteral("Pedido"), QStringLiteral("Sem parâmetros")));
  QTemporaryDir semRegra, semParametros, estragado;
  Escrever(semRegra.filePath(QStringLiteral("x_regracab.ini")), "lixo");
  Escrever(semRegra.filePath(QStringLiteral("outro.ini")), "lixo");
  Escrever(semRegra.filePath(QStringLiteral("y_RegraCab.txt")), "lixo");
  Escrever(estragado.filePath(QStringLiteral("r_RegraCab.ini")), "lixo");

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

  // A file that is no packet stops the import with the platform's error and no success message.
  ScriptedUi().openFileNames.push_back(estragado.filePath(QStringLiteral("r_RegraCab.ini")));
  EXPECT_THROW(E().ImportarRegra(), sysutils::Exception);
  EXPECT_TRUE(ScriptedUi().boxes.empty());

  ScriptedUi().openFileNames.push_back(semParametros.filePath(QStringLiteral("r_RegraCab.ini")));
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Sem parâmetros"));
  EXPECT_TRUE(Lista().isEmpty());
  EXPECT_EQ(EstadoTela(), kNova);
}

}  // namespace
}  // namespace editortest
