// Carrying a program's rules from one database to another with the real program: exported from
// an embedded test database, compared with a database on the private server, simulated, imported
// and compared again; bad pairs that stop the import before any write; a link cut in the middle of
// an import behind the relay.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "CatalogoConexoes.h"
#include "platform/catalog/JetWriter.h"
#include "platform/dataset/DBClient.h"
#include "platform/sysutils/SysUtils.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/TcpRelay.h"

namespace {

using sysutils::QuotedStr;

// One row of the connection catalogue that EscreverCatalogo writes for the program to read.
struct Conexao {
  // The name by which the command lines pick the connection, such as "Teste" or "Produção".
  QString nome;
  // Left empty for an embedded database, which is reached by its file path alone.
  QString serverName;
  QString dataBase;
  QString password;
};

// What one run of the program left behind; Terminar fills it.
struct Saida {
  // Stays -1 unless the program ended normally. The tests expect 0 for success, 1 when a
  // comparison or simulation finds differences, and 2 when an import is refused or given up.
  int codigo = -1;
  QString out;
  QString err;
};

// The tests rely on this column order and on the sort by code: they pick rows by index and match
// the start and end of the joined text.
const QString kSelectRegras = QStringLiteral(
    "Select CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, AcaoValidacao, FlagAtiva, "
    "FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao "
    "From RegraFormulario Order By CodRegra");
// Sorting by both columns gives a fixed order, so two snapshots can be compared as lists.
const QString kSelectParametros = QStringLiteral(
    "Select CodRegra, NomeParametro, DadosParametro From RegraFormularioParametro Order By CodRegra, NomeParametro");

// Takes a snapshot of a query, one text per row with the fields joined by "|". Comparing two
// snapshots shows whether the program wrote anything in between.
QStringList Linhas(driver::TSQLConnection& conexao, const QString& select) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);
  q.SetSQL(select);
  QStringList linhas;
  for (q.Open(); !q.Eof(); q.Next()) {
    QStringList campos;
    // NULL gets its own mark so that it differs from an empty text; the import turns the one into
    // the other, and a test checks that.
    for (int i = 0; i < q.FieldCount(); ++i) campos << (q.IsNull(i) ? QStringLiteral("<null>") : q.AsString(i));
    linhas << campos.join(QLatin1Char('|'));
  }
  q.Close();
  // Closing the connection leaves none of this process's open while the program works on the same
  // database. The next call has to connect again and so reads what was stored meanwhile.
  conexao.Close();
  return linhas;
}

// Builds the insert of one rule. A null observacoes, comando or mensagem is stored as NULL and an
// empty one as an empty text, while programa and nome are always quoted. The columns without a
// parameter get fixed values, and DadosRegra is not set at all.
QString InserirRegra(int cod, const QString& programa, const QString& nome, const QString& observacoes,
                     const QString& comando, const QString& mensagem, int acao, int ativa) {
  auto valor = [](const QString& s) { return s.isNull() ? QStringLiteral("NULL") : QuotedStr(s); };
  // The five texts go in with one arg call, so they are not searched for each other's markers. The
  // calls for acao and ativa do search the result, so no text may hold a "%" followed by a digit.
  return QStringLiteral(
             "Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, "
             "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, StatusTransacao, FlagComandoExecucao, "
             "MomentoValidacao) Values (%1, %2, %3, %4, %5, %6, %7, %8, 0, 1, 0, 2)")
      .arg(cod)
      .arg(QuotedStr(programa), QuotedStr(nome), valor(observacoes), valor(comando), valor(mensagem))
      .arg(acao)
      .arg(ativa);
}

// The dados text is a run of "key=value" entries, each ended by "#"; an entry with nothing after
// the equals sign is an empty value.
QString InserirParametro(int cod, const QString& nome, const QString& dados) {
  return QStringLiteral(
             "Insert Into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro) Values (%1, %2, %3)")
      .arg(cod)
      .arg(QuotedStr(nome), QuotedStr(dados));
}

// A command of many lines; rule 50's is longer than a text read inline may be.
QString ComandoLongo(int n, const QString& linha3) {
  // The caller chooses the third line, so two versions of a command can differ there alone and the
  // comparison must name "linha 3".
  QStringList linhas = {QStringLiteral("Select c.Nome, c.Situação"), QStringLiteral("  From Cliente c"), linha3};
  // Each added line has at least 51 characters, so 400 of them give rule 50 more than 20,000
  // characters; the other long commands get 120 lines.
  for (int i = 0; i < (n == 50 ? 400 : 120); ++i)
    linhas << QStringLiteral("   and c.Campo%1 <> 'Observação número %2 da regra %3'").arg(i).arg(i).arg(n);
  return linhas.join(QStringLiteral("\r\n"));
}

// The program Vendas of the test database: 50 rules with accented texts, NULL columns, long
// commands and up to three parameters.
QStringList RegrasVendas() {
  QStringList s;
  for (int n = 1; n <= 50; ++n) {
    // Codes run from 101 to 150 and match none in ProducaoAntiga, so rules can only be paired by
    // program and name.
    const int cod = 100 + n;
    // Every fifth rule gets the long command, ten in all; the others have one line that ends in
    // their number, so no two commands are equal.
    const QString comando = n % 5 == 0 ? ComandoLongo(n, QStringLiteral(" Where c.Código = :Cliente"))
                                       : QStringLiteral("Select 1 From Cliente Where Código = :Cliente -- %1").arg(n);
    // Multiples of 3 have no Observacoes and multiples of 4 no MensagemValidacao, so rule 12 has
    // neither. The null QString() is what makes InserirRegra write NULL.
    s << InserirRegra(cod, QStringLiteral("Vendas"), QStringLiteral("Regra nº %1 — conferência").arg(n),
                      n % 3 == 0 ? QString() : QStringLiteral("Observação da regra %1, com ação e 'aspas'").arg(n),
                      comando, n % 4 == 0 ? QString() : QStringLiteral("Crédito insuficiente (%1)").arg(n), 6, 1);
    s << InserirParametro(cod, QStringLiteral("Cliente"),
                          QStringLiteral("TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#"));
    // Even rules get a second parameter and multiples of 7 get Emissão below, so rule 14 has all
    // three and rule 1 only Cliente.
    if (n % 2 == 0)
      s << InserirParametro(cod, QStringLiteral("Limite"),
                            QStringLiteral("TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=#"));
    if (n % 7 == 0)
      s << InserirParametro(cod, QStringLiteral("Emissão"), QStringLiteral("TipoParametro=4#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"));
  }
  // Another program, which a promotion of Vendas leaves alone.
  s << InserirRegra(900, QStringLiteral("Compras"), QStringLiteral("Só no teste"), QString(), QStringLiteral("Select 1"),
                    QString(), 2, 1);
  return s;
}

// Gives each test its own folder with a copy of the program, a catalogue and an export folder. A
// test creates its databases, names them through EscreverCatalogo, then runs the program with
// Executar, or with Iniciar and Terminar when it must act during the run.
class Promocao : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    ASSERT_TRUE(pasta_.isValid());
    exe_ = pasta_.filePath(QStringLiteral("zorv-regras"));
    // The program is copied because the catalogue must be its neighbour: EscreverCatalogo writes
    // into this same folder, and neither the arguments nor the working directory point there.
    // QFile::copy keeps the permissions, so the copy can be run.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORV_REGRAS_EXE), exe_));
    // A folder apart from the program and the catalogue, so that Arquivos counts exported files
    // and nothing else.
    exportacao_ = pasta_.filePath(QStringLiteral("exportadas"));
    ASSERT_TRUE(QDir().mkpath(exportacao_));
    ambiente_ = QProcessEnvironment::systemEnvironment();
    // With no display and no chosen Qt platform, the command modes must work without a window
    // system. Leaving QT_QPA_PLATFORM set could hide a mode that needs one.
    ambiente_.remove(QStringLiteral("DISPLAY"));
    ambiente_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    ambiente_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }

  // Must run before the program is started, since the program finds the databases through this
  // file. It replaces the whole catalogue with the given connections.
  void EscreverCatalogo(const std::vector<Conexao>& conexoes) {
    std::vector<std::vector<catalog::TJetCell>> linhas;
    for (const Conexao& c : conexoes)
      linhas.push_back({c.nome, qint64(1), c.serverName, c.dataBase, QStringLiteral("SYSDBA"), c.password, qint64(0),
                        QString(), qint64(0), qint64(0)});
    QFile f(pasta_.filePath(QStringLiteral("Zorv2003.mdb")));
    // An ASSERT in a helper leaves only the helper; the test goes on and fails later, when the
    // program finds no catalogue.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(catalog::BuildJetDatabase({catalogo::TabelaConexoes(linhas)}));
  }

  // Starts the program without waiting, which lets the cut link test act on the relay while the
  // import runs.
  void Iniciar(QProcess& p, const QStringList& args) {
    p.setProcessEnvironment(ambiente_);
    // A folder other than the program's own, so a run cannot depend on being started beside its
    // files.
    p.setWorkingDirectory(QDir::tempPath());
    p.start(exe_, args);
  }

  // Waits for the end of a started program and collects its exit code and both outputs.
  static Saida Terminar(QProcess& p) {
    Saida s;
    if (!p.waitForFinished(120000)) {
      // A program still running after two minutes is killed; the second wait lets it end before
      // its status and output are read.
      p.kill();
      p.waitForFinished();
      // ADD_FAILURE records the failure and goes on. An ASSERT would not compile here, because the
      // function returns a value.
      ADD_FAILURE() << "the program did not end";
    }
    // A crashed or killed program has no meaningful exit code, so it gives -1, which matches no
    // code the tests expect.
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
  }

  Saida Executar(const QStringList& args) {
    QProcess p;
    Iniciar(p, args);
    return Terminar(p);
  }

  QStringList Arquivos() const { return QDir(exportacao_).entryList(QDir::Files, QDir::Name); }

  // Deleted with the fixture, along with the program copy, the catalogue and the exported files.
  QTemporaryDir pasta_;
  QString exe_;
  QString exportacao_;
  QProcessEnvironment ambiente_;
};

// A server database with part of Vendas as it was promoted earlier: rule 1 equal, rule 5 changed
// on its third command line, rule 2 with another flag and parameter list, and a rule only there.
QStringList ProducaoAntiga() {
  const QStringList teste = RegrasVendas();
  QStringList s;
  // Same texts, flags and parameter as rule 1 but code 7 instead of 101. It must count as equal,
  // which shows that the code is not compared.
  s << InserirRegra(7, QStringLiteral("Vendas"), QStringLiteral("Regra nº 1 — conferência"),
                    QStringLiteral("Observação da regra 1, com ação e 'aspas'"),
                    QStringLiteral("Select 1 From Cliente Where Código = :Cliente -- 1"),
                    QStringLiteral("Crédito insuficiente (1)"), 6, 1)
    << InserirParametro(7, QStringLiteral("Cliente"),
                        QStringLiteral("TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#"));
  // Differs from rule 5 in the third command line only, so exactly one difference is expected for
  // it.
  s << InserirRegra(8, QStringLiteral("Vendas"), QStringLiteral("Regra nº 5 — conferência"),
                    QStringLiteral("Observação da regra 5, com ação e 'aspas'"),
                    ComandoLongo(5, QStringLiteral(" Where c.Código = :Cliente and c.Ativo = 1")),
                    QStringLiteral("Crédito insuficiente (5)"), 6, 1)
    << InserirParametro(8, QStringLiteral("Cliente"),
                        QStringLiteral("TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#"));
  // Gives four differences against rule 2: FlagAtiva is 0, Cliente has type 1 instead of 2, Limite
  // is absent and Antigo is extra.
  s << InserirRegra(9, QStringLiteral("Vendas"), QStringLiteral("Regra nº 2 — conferência"),
                    QStringLiteral("Observação da regra 2, com ação e 'aspas'"),
                    QStringLiteral("Select 1 From Cliente Where Código = :Cliente -- 2"),
                    QStringLiteral("Crédito insuficiente (2)"), 6, 0)
    << InserirParametro(9, QStringLiteral("Cliente"),
                        QStringLiteral("TipoParametro=1#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#"))
    << InserirParametro(9, QStringLiteral("Antigo"), QStringLiteral("TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"));
  // The exported set has no such rule. An import must neither report nor delete it, so it is still
  // there in the last comparison.
  s << InserirRegra(10, QStringLiteral("Vendas"), QStringLiteral("Só na produção"), QString(), QStringLiteral("Select 2"),
                    QString(), 2, 1);
  return s;
}

// Runs the whole path in order: export, compare, simulate, import, compare, import again. Each
// step relies on the state left by the one before, and the expected counts follow from
// RegrasVendas and ProducaoAntiga.
TEST_F(Promocao, ProgramMovesFromTestToProductionAndASecondImportChangesNothing) {
  testsupport::EmbeddedDatabase teste(RegrasVendas());
  // Kept until the end of the test to show that the source database was not changed.
  const QStringList regrasTeste = Linhas(teste.Connection(), kSelectRegras);
  testsupport::PrivateFirebirdServer servidor;
  servidor.Start();
  const QString producao = servidor.CreateDatabase(QStringLiteral("producao.fdb"), ProducaoAntiga());
  EscreverCatalogo({{QStringLiteral("Teste"), QString(), teste.Path(), QString()},
                    {QStringLiteral("Produção"), servidor.ServerName(), producao, servidor.Password()}});
  // The test's own connection to the server database, so that the stored rows are checked without
  // going through the program.
  driver::TSQLConnection banco;
  testsupport::ConfigureInterbase(banco, servidor.ServerName(), producao, servidor.User(), servidor.Password());

  Saida s = Executar({QStringLiteral("--exportar"), QStringLiteral("Teste"), QStringLiteral("--pasta"), exportacao_,
                      QStringLiteral("--programa"), QStringLiteral("Vendas")});
  // Later steps import these files, so there is no use in going on without them.
  ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, QString());
  // Progress lines may come first on a slow machine.
  EXPECT_TRUE(s.err.endsWith(QStringLiteral("Regras exportadas: 50, em %1.\n").arg(exportacao_))) << s.err.toStdString();
  // Two files for each of the 50 rules, a header and a parameter list. The rule of Compras is left
  // out by --programa.
  EXPECT_EQ(Arquivos().size(), 100);
  EXPECT_TRUE(Arquivos().contains(QStringLiteral("Vendas_Regra nº 7 — conferência_RegraParam.ini")));

  s = Executar({QStringLiteral("--comparar"), QStringLiteral("Teste"), QStringLiteral("Produção")});
  // Finding differences is not a failure of the run: it gives 1, while errors give 2.
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  QStringList linhas = s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_TRUE(linhas.contains(QStringLiteral("só em A | Vendas | Regra nº 3 — conferência")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("só em A | Compras | Só no teste")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("só em B | Vendas | Só na produção")));
  const QStringList diferencas = linhas.filter(QStringLiteral("diferente | "));
  // The order is part of the check: rule 2 before rule 5, and within a rule its columns, then the
  // parameters of A, then those only in B. "(ausente)" marks the side that lacks the parameter.
  EXPECT_EQ(diferencas,
            (QStringList{
                QStringLiteral("diferente | Vendas | Regra nº 2 — conferência | FlagAtiva | 1 | 0"),
                QStringLiteral("diferente | Vendas | Regra nº 2 — conferência | Parâmetro Cliente | "
                               "TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=# | "
                               "TipoParametro=1#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#"),
                QStringLiteral("diferente | Vendas | Regra nº 2 — conferência | Parâmetro Limite | "
                               "TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=# | (ausente)"),
                QStringLiteral("diferente | Vendas | Regra nº 2 — conferência | Parâmetro Antigo | (ausente) | "
                               "TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"),
                QStringLiteral("diferente | Vendas | Regra nº 5 — conferência | ComandoSQL (linha 3) |  Where c.Código = "
                               ":Cliente |  Where c.Código = :Cliente and c.Ativo = 1"),
            }));
  // The source has 51 rules, 50 of Vendas and one of Compras. Three of them are also in B, which
  // leaves 48 only in A; of the three, two differ and one is equal.
  EXPECT_EQ(linhas.last(), QStringLiteral("Só em A: 48. Só em B: 1. Diferentes: 2. Iguais: 1."));

  // The simulation says the same of Vendas and writes nothing.
  const QStringList antes = Linhas(banco, kSelectRegras);
  s = Executar({QStringLiteral("--importar"), QStringLiteral("Produção"), exportacao_, QStringLiteral("--simular")});
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  linhas = s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(linhas.filter(QStringLiteral("diferente | ")), diferencas);
  // One fewer than in the comparison, 50 - 3 = 47, because the folder holds no rule of Compras.
  EXPECT_EQ(linhas.filter(QStringLiteral("só em A | ")).size(), 47);
  // Rules found only in the destination are not the import's concern, so it does not list them.
  EXPECT_TRUE(linhas.filter(QStringLiteral("só em B")).isEmpty());
  EXPECT_EQ(linhas.last(), QStringLiteral("Seriam incluídas: 47. Seriam alteradas: 2. Sem alteração: 1."));
  EXPECT_EQ(Linhas(banco, kSelectRegras), antes);

  s = Executar({QStringLiteral("--importar"), QStringLiteral("Produção"), exportacao_});
  // A real import gives 0 even though it changed rules; only the simulation gives 1 for the same
  // differences.
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_TRUE(s.out.endsWith(QStringLiteral("Incluídas: 47. Alteradas: 2. Sem alteração: 1.\n"))) << s.out.toStdString();

  // The first connection is the option's value and the second a separate argument. Limiting the
  // run to Vendas keeps the Compras rule, which was never promoted, out of the result.
  s = Executar({QStringLiteral("--comparar=Teste"), QStringLiteral("Produção"), QStringLiteral("--programa"),
                QStringLiteral("Vendas"), QStringLiteral("--formato"), QStringLiteral("csv")});
  // One rule that exists on one side only is enough for the code 1.
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  // In csv form the summary goes to the error output, so the standard output holds nothing but the
  // table.
  EXPECT_EQ(s.out, QStringLiteral("Situacao,Programa,NomeRegra,Campo,A,B\nsó em B,Vendas,Só na produção\n"));
  EXPECT_EQ(s.err, QStringLiteral("Só em A: 0. Só em B: 1. Diferentes: 0. Iguais: 50.\n"));

  // Replaced rules keep their codes; new ones take the codes after the highest; every column
  // came across, NULLs as empty texts.
  const QStringList depois = Linhas(banco, kSelectRegras);
  // The 4 rules already there plus the 47 new ones.
  ASSERT_EQ(depois.size(), 51);
  EXPECT_TRUE(depois[1].startsWith(QStringLiteral("8|Vendas|Regra nº 5 — conferência|")));
  EXPECT_TRUE(depois[2].startsWith(QStringLiteral("9|Vendas|Regra nº 2 — conferência|")));
  // Read from the end: MomentoValidacao 2, FlagComandoExecucao 0, StatusTransacao 1, an empty
  // DadosRegra, FlagResultadoObrigatorio 0, FlagAtiva 1 and AcaoValidacao 6. FlagAtiva was 0
  // before the import.
  EXPECT_TRUE(depois[2].endsWith(QStringLiteral("|6|1|0||1|0|2"))) << depois[2].toStdString();
  // The highest code was 10, so the first new rule takes 11. It is number 10 and not 3 because the
  // names are taken in text order, where "10" comes before "3".
  EXPECT_TRUE(depois[4].startsWith(QStringLiteral("11|Vendas|Regra nº 10 — conferência|"))) << depois[4].toStdString();
  // The text around the number keeps rules such as 30 or 33 from matching.
  const QStringList regra3 = depois.filter(QStringLiteral("|Regra nº 3 — conferência|"));
  ASSERT_EQ(regra3.size(), 1);
  // Rule 3 was created with NULL in Observacoes. The two bars side by side show an empty text,
  // where a NULL would read "<null>".
  EXPECT_TRUE(regra3[0].contains(QStringLiteral("|Regra nº 3 — conferência||Select 1 From Cliente"))) << regra3[0].toStdString();
  // Code 9 is rule 2. Its parameter list was replaced, not merged: Antigo is gone and Limite has
  // been added.
  EXPECT_EQ(Linhas(banco, QStringLiteral("Select NomeParametro From RegraFormularioParametro Where CodRegra = 9 "
                                         "Order By NomeParametro")),
            (QStringList{QStringLiteral("Cliente"), QStringLiteral("Limite")}));

  // The same run again: nothing to do, nothing written.
  const QStringList parametros = Linhas(banco, kSelectParametros);
  s = Executar({QStringLiteral("--importar"), QStringLiteral("Produção"), exportacao_});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, QStringLiteral("Incluídas: 0. Alteradas: 0. Sem alteração: 50.\n"));
  EXPECT_EQ(Linhas(banco, kSelectRegras), depois);
  EXPECT_EQ(Linhas(banco, kSelectParametros), parametros);
  // And the source was only read.
  EXPECT_EQ(Linhas(teste.Connection(), kSelectRegras), regrasTeste);
}

// A pair written as another installation's editor writes it: the header with the rule row, the
// parameter list with entries "name|type|object|flag".
void EscreverPar(const QString& base, const QString& programa, const QString& nome, const QStringList& parametros) {
  using driver::TFieldType;
  // The header carries only some of the rule's columns: Observacoes, MensagemValidacao, DadosRegra
  // and StatusTransacao are left out.
  dataset::TClientDataSet cab;
  cab.FieldDefs().Add(QStringLiteral("CodRegra"), TFieldType::ftInteger, 0);
  cab.FieldDefs().Add(QStringLiteral("Programa"), TFieldType::ftString, 100);
  cab.FieldDefs().Add(QStringLiteral("NomeRegra"), TFieldType::ftString, 200);
  cab.FieldDefs().Add(QStringLiteral("ComandoSQL"), TFieldType::ftMemo, 0);
  for (const char* campo : {"AcaoValidacao", "FlagAtiva", "FlagResultadoObrigatorio", "FlagComandoExecucao",
                            "MomentoValidacao"})
    cab.FieldDefs().Add(QString::fromLatin1(campo), TFieldType::ftInteger, 0);
  // The fields must be defined first, because the data set is created from them.
  cab.CreateDataSet();
  cab.Append();
  // Every pair carries the same code 1, so a set of several pairs can only be told apart by
  // program and name.
  cab.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(1);
  cab.FieldByName(QStringLiteral("Programa"))->SetAsString(programa);
  cab.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(nome);
  cab.FieldByName(QStringLiteral("ComandoSQL"))->SetAsString(QStringLiteral("Select 1 From Cliente Where Código = :Cliente"));
  for (const char* campo : {"AcaoValidacao", "FlagAtiva", "FlagResultadoObrigatorio", "FlagComandoExecucao",
                            "MomentoValidacao"})
    cab.FieldByName(QString::fromLatin1(campo))->SetAsInteger(2);
  // The row has to be posted before the save, or it would still be a pending edit.
  cab.Post();
  cab.SaveToFile(base + QStringLiteral("_RegraCab.ini"));
  dataset::TClientDataSet lista;
  lista.FieldDefs().Add(QStringLiteral("NomeParametro"), TFieldType::ftString, 100);
  lista.FieldDefs().Add(QStringLiteral("TipoParametro"), TFieldType::ftString, 100);
  lista.FieldDefs().Add(QStringLiteral("NomeObjeto"), TFieldType::ftString, 150);
  lista.FieldDefs().Add(QStringLiteral("FlagRetornaValor"), TFieldType::ftString, 20);
  lista.CreateDataSet();
  for (const QString& entrada : parametros) {
    const QStringList v = entrada.split(QLatin1Char('|'));
    lista.Append();
    // value(i) gives an empty text past the end of the list, so an entry with fewer than four
    // parts leaves its last fields empty.
    for (int i = 0; i < 4; ++i) lista.Fields(i)->SetAsString(v.value(i));
    lista.Post();
  }
  // Written even when there are no parameters. Cases that pass an empty list are therefore refused
  // for their own reason and not for a missing file.
  lista.SaveToFile(base + QStringLiteral("_RegraParam.ini"));
}

// One way to spoil a good set, with the message the import must give for it.
struct ParRuim {
  // Used as the test's name, so it must be unique and valid in an identifier.
  const char* nome;
  // Spoils the set in the folder, which holds ten good pairs (Vendas_Boa 0 ... Vendas_Boa 9).
  void (*estragar)(const QString& pasta);
  // Only a part of the error output, in UTF-8; it is searched for and not compared whole.
  const char* mensagem;
};

// GoogleTest finds this by its name and argument type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const ParRuim& p, std::ostream* os) { *os << p.nome; }

// Promocao is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in that base a second time.
class PromocaoRecusada : public Promocao, public testing::WithParamInterface<ParRuim> {};

// A bad pair anywhere in the set stops the whole import before anything is written.
TEST_P(PromocaoRecusada, WholeSetStopsBeforeAnyWrite) {
  // The destination already has "Boa 3" with another command. The set would therefore both change
  // a rule and add new ones, and either kind of early write would show in the snapshot.
  testsupport::EmbeddedDatabase destino({InserirRegra(1, QStringLiteral("Vendas"), QStringLiteral("Boa 3"), QString(),
                                                      QStringLiteral("Select 0"), QString(), 2, 1)});
  const QStringList antes = Linhas(destino.Connection(), kSelectRegras);
  for (int i = 0; i < 10; ++i)
    EscreverPar(QStringLiteral("%1/Vendas_Boa %2").arg(exportacao_).arg(i), QStringLiteral("Vendas"),
                QStringLiteral("Boa %1").arg(i), {QStringLiteral("Cliente|2 - Integer|EdtCliente|")});
  // Comes after the ten good pairs because some cases remove or overwrite one of their files.
  GetParam().estragar(exportacao_);
  EscreverCatalogo({{QStringLiteral("Destino"), QString(), destino.Path(), QString()}});

  const Saida s = Executar({QStringLiteral("--importar"), QStringLiteral("Destino"), exportacao_});
  EXPECT_EQ(s.codigo, 2);
  // A refused set gives no report, not even for the pairs that are good.
  EXPECT_EQ(s.out, QString());
  EXPECT_TRUE(s.err.contains(QString::fromUtf8(GetParam().mensagem))) << s.err.toStdString();
  EXPECT_EQ(Linhas(destino.Connection(), kSelectRegras), antes);
  // The destination started without parameters, so any row here would be a leftover of a stopped
  // import.
  EXPECT_EQ(Linhas(destino.Connection(), kSelectParametros), QStringList());
}

// Most cases add an eleventh pair with one thing wrong; the last two damage pairs 7 and 8. Each
// message names the fault, so a set refused for some other reason does not pass.
const ParRuim kParesRuins[] = {
    {"ObjectNameWithBlank",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Vendas_Ruim"), QStringLiteral("Vendas"), QStringLiteral("Ruim"),
                                        {QStringLiteral("Cliente|2 - Integer|Edt Cliente|")}); },
     "Vendas_Ruim_RegraParam.ini: parâmetro 'Cliente': o Nome do Objeto não pode conter espaços nem o caractere #."},
    {"ObjectNameWithHash",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Vendas_Ruim"), QStringLiteral("Vendas"), QStringLiteral("Ruim"),
                                        {QStringLiteral("Cliente||Edt#2|Sim")}); },
     "o Nome do Objeto não pode conter espaços nem o caractere #."},
    {"ParameterNameWithColon",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Vendas_Ruim"), QStringLiteral("Vendas"), QStringLiteral("Ruim"),
                                        {QStringLiteral(":Cliente|||")}); },
     "parâmetro ':Cliente': nome inválido"},
    {"ParameterNameRepeated",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Vendas_Ruim"), QStringLiteral("Vendas"), QStringLiteral("Ruim"),
                                        {QStringLiteral("Cliente|||"), QStringLiteral("Cliente|1 - String||")}); },
     "parâmetro 'Cliente': nome repetido."},
    {"UnknownType",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Vendas_Ruim"), QStringLiteral("Vendas"), QStringLiteral("Ruim"),
                                        {QStringLiteral("Cliente|9 - Blob||")}); },
     "tipo desconhecido: 9 - Blob."},
    {"BlankProgram",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Ruim"), QStringLiteral("  "), QStringLiteral("Ruim"), {}); },
     "o Nome do Programa deve ser informado."},
    {"SameRuleTwiceInTheSet",
     [](const QString& p) { EscreverPar(p + QStringLiteral("/Copia"), QStringLiteral("Vendas"), QStringLiteral("Boa 4"), {}); },
     "A regra Vendas | Boa 4 aparece duas vezes no conjunto"},
    {"ParameterFileMissing",
     [](const QString& p) { QFile::remove(p + QStringLiteral("/Vendas_Boa 7_RegraParam.ini")); },
     "Vendas_Boa 7_RegraParam.ini: o arquivo de parâmetros não existe."},
    {"HeaderNotAPacket",
     [](const QString& p) {
       // Puts plain text where a saved data set is expected. The extension stays .ini, so the
       // content has to give it away. If the file could not be opened, the pair would stay good
       // and the test would fail on the exit code.
       QFile f(p + QStringLiteral("/Vendas_Boa 8_RegraCab.ini"));
       if (f.open(QIODevice::WriteOnly)) f.write("[Regra]\nPrograma=Vendas\n");
     },
     "Vendas_Boa 8_RegraCab.ini: "},
};

INSTANTIATE_TEST_SUITE_P(ParesRuins, PromocaoRecusada, testing::ValuesIn(kParesRuins),
                         [](const testing::TestParamInfo<ParRuim>& i) { return std::string(i.param.nome); });

// The link to the server is cut at a random write of the import. While the cut lasts the program
// retries and then gives up with nothing stored; once the link is back its retry finishes the set,
// stored once. Either way the set is stored whole or not at all, and a rerun completes it.
TEST_F(Promocao, CutLinkLeavesNoneOrAllOfTheSet) {
  // The source for the export, which runs before any cut is armed; the rounds below use only the
  // exported files.
  testsupport::EmbeddedDatabase teste(RegrasVendas());
  Linhas(teste.Connection(), kSelectRegras);
  testsupport::PrivateFirebirdServer servidor;
  servidor.Start();
  const QString producao = servidor.CreateDatabase(QStringLiteral("producao.fdb"), ProducaoAntiga());
  testsupport::TcpRelay relay(servidor.Port());
  // The program reaches the server through the relay's port, so its link alone can be cut.
  EscreverCatalogo({{QStringLiteral("Teste"), QString(), teste.Path(), QString()},
                    {QStringLiteral("Produção"), servidor.ServerName(relay.Port()), producao, servidor.Password()}});
  Saida s = Executar({QStringLiteral("--exportar"), QStringLiteral("Teste"), QStringLiteral("--pasta"), exportacao_,
                      QStringLiteral("--programa"), QStringLiteral("Vendas")});
  ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
  driver::TSQLConnection banco;
  // The test's own connection goes straight to the server, so it can read the rules even while the
  // relay's link is down.
  testsupport::ConfigureInterbase(banco, servidor.ServerName(), producao, servidor.User(), servidor.Password());
  const QStringList antes = Linhas(banco, kSelectRegras);
  // Codes 7 to 10 of ProducaoAntiga, all of them rules of Vendas. A full import makes it 4 + 47 =
  // 51.
  const int vendasAntes = 4;

  // The order matters: the lasting cut comes first and must leave the database as it was, so the
  // second round still has a whole set to store. The other way round, the lasting cut would find
  // nothing to write.
  for (const bool voltaLogo : {false, true}) {
    // The upper bound is excluded, so the cut falls at a write from 1 to 119.
    const int escrita = static_cast<int>(QRandomGenerator::global()->bounded(1, 120));
    const auto ponto = QRandomGenerator::global()->bounded(2) == 0 ? testsupport::TcpRelay::CutPoint::BeforeRequest
                                                                   : testsupport::TcpRelay::CutPoint::AfterAnswer;
    // Prints the random choices with any failure; without them a failed round could not be
    // repeated.
    SCOPED_TRACE(testing::Message() << "link back at once: " << voltaLogo << ", cut at write " << escrita << " "
                                    << (ponto == testsupport::TcpRelay::CutPoint::AfterAnswer ? "after" : "before"));
    // The count starts at the insert's preparation, inside the import's transaction.
    relay.CutAtClientWrite(escrita, ponto, "RegraFormulario(");
    QProcess p;
    Iniciar(p, {QStringLiteral("--importar"), QStringLiteral("Produção"), exportacao_});
    // Looks every 20 ms for the cut. The loop also ends when the program does, so a cut that never
    // falls cannot make the test hang here.
    while (!relay.ArmedCutFell() && !p.waitForFinished(20)) {
    }
    // The link must come back while the program is still retrying; after its third attempt it
    // gives up.
    if (voltaLogo) relay.Restore();
    s = Terminar(p);
    // Removes the cut and then reopens the link, so the next round and the final rerun start with
    // a working relay.
    relay.Disarm();
    relay.Restore();
    const QStringList depois = Linhas(banco, kSelectRegras);
    const qsizetype vendas = depois.filter(QStringLiteral("|Vendas|")).size();
    // Any number between the two would mean that part of the set was stored.
    EXPECT_TRUE(vendas == vendasAntes || vendas == 51) << vendas << " rules of Vendas stored\n" << s.err.toStdString();
    // If the cut had not fallen, the round would have tested a plain import and proved nothing.
    EXPECT_TRUE(relay.ArmedCutFell());
    if (!voltaLogo) {
      EXPECT_EQ(s.codigo, 2) << s.err.toStdString();
      EXPECT_TRUE(s.err.contains(QStringLiteral("Conexão perdida; nova tentativa em 1 s\n"))) << s.err.toStdString();
      EXPECT_TRUE(s.err.contains(QStringLiteral("Conexão perdida; desistindo após 3 tentativas.\n")));
      // Compares the full rows, not just their number, so a changed rule 2 or rule 5 would show as
      // well.
      EXPECT_EQ(depois, antes);
    } else {
      // The first attempt was cut, so a 0 here means that a retry finished the work. The count of
      // 51 then shows that no rule was stored twice.
      EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
      EXPECT_EQ(vendas, 51);
    }
  }
  // The rerun finds the whole set stored and writes nothing.
  s = Executar({QStringLiteral("--importar"), QStringLiteral("Produção"), exportacao_});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  // All 50 exported rules are found equal, including the two that were replaced, so the set stored
  // after the cut matches the files.
  EXPECT_EQ(s.out, QStringLiteral("Incluídas: 0. Alteradas: 0. Sem alteração: 50.\n"));
}

}  // namespace
