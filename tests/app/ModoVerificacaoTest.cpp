// The check of a whole database from the command line, as a real process: zorv-regras copied into
// a folder of its own with a catalogue, run without any display, on embedded Firebird, on a private
// Firebird server (refused login, encoded password) and on the ODBC back end (the SQLite ODBC
// driver registered under the name FreeTDS). Its output, its exit codes, and the data afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "CatalogoConexoes.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "platform/catalog/JetWriter.h"
#include "platform/sysutils/SysUtils.h"
#include "support/BancoVerificacao.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/SqliteOdbcDatabase.h"

namespace {

using testsupport::BancoVerificacao;
using testsupport::Backend;

// The tests here prepare a catalogue row, and where a check is to reach the database, the database
// behind it, then start the copied program and compare its exit code and both output streams with
// literal texts. Conexao is a catalogue row before it is turned into cells, and Saida is what one
// run left behind. The fixture keeps the program, its catalogue and the child's environment
// together, so a change to the folder or to ambiente_ has to come before the Executar call that
// should see it. Tests that add the deleting rule also read the order log before and after the
// runs.
struct Conexao {
  QString nome;
  // 1 selects the InterBase type used by the Firebird rows; the ODBC test passes 0 for a SQL
  // Server row.
  qint64 tipoServidor = 1;
  QString serverName;
  QString dataBase;
  QString userName = QStringLiteral("SYSDBA");
  QString password;
  // 1 marks the password as encoded, 0 as plain text; the login test has one row of each kind.
  qint64 flagSenhas = 0;
};

// A row for the embedded engine: InterBase type, no server, SYSDBA without a password.
Conexao Embutida(const QString& nome, const QString& arquivo) {
  Conexao c;
  c.nome = nome;
  c.dataBase = arquivo;
  return c;
}

struct Saida {
  // Stays -1 for a run that did not exit normally, a value that matches none of the expected codes
  // 0, 1 and 2.
  int codigo = -1;
  QString out;
  QString err;
};

// The fixed order lets two readings of the log be compared as plain lists.
const QString kSelectLog = QStringLiteral("Select CodPedido, Usuario From LogPedido Order By CodPedido");

// GoogleTest builds a new fixture object for each test, so the folder, the program copy and
// changes to the environment end with the test that made them.
class LinhaDeComando : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    ASSERT_TRUE(pasta_.isValid());
    exe_ = pasta_.filePath(QStringLiteral("zorv-regras"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORV_REGRAS_EXE), exe_));
    ambiente_ = QProcessEnvironment::systemEnvironment();
    // No window may be needed: no display at all.
    ambiente_.remove(QStringLiteral("DISPLAY"));
    ambiente_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform such as offscreen, set for the test run itself, would otherwise reach the program
    // and hide that it needs a display.
    ambiente_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }

  // Opening with WriteOnly truncates the file, so a call replaces the whole catalogue and does not
  // add to it. The cells are positional and must follow the column order of TabelaConexoes. The
  // file is flushed and closed when f goes out of scope, before the caller starts the program.
  void EscreverCatalogo(const std::vector<Conexao>& conexoes) {
    std::vector<std::vector<catalog::TJetCell>> linhas;
    for (const Conexao& c : conexoes)
      linhas.push_back({c.nome, c.tipoServidor, c.serverName, c.dataBase, c.userName, c.password, c.flagSenhas,
                        QString(), qint64(0), qint64(0)});
    QFile f(pasta_.filePath(QStringLiteral("Zorv2003.mdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(catalog::BuildJetDatabase({catalogo::TabelaConexoes(linhas)}));
  }

  // Runs the program from another folder than its own.
  Saida Executar(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(ambiente_);
    // The catalogue lies beside the executable and not here, so a run that finds it must have
    // looked in the program's own folder.
    p.setWorkingDirectory(QDir::tempPath());
    p.start(exe_, args);
    Saida s;
    // Two minutes at most. A program that could not be started also ends up in this branch,
    // because waitForFinished returns false for it too.
    if (!p.waitForFinished(120000)) {
      p.kill();
      // The second wait lets the killed process end before its output is read and the QProcess is
      // destroyed.
      p.waitForFinished();
      // A fatal ASSERT needs a function that returns void; this one returns a Saida, so it records
      // the failure and goes on.
      ADD_FAILURE() << "the program did not end";
    }
    // exitCode means something only after a normal exit, so a crash is reported as -1.
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
  }

  // The three texts are filled in by one arg call, so they cannot disturb each other, but
  // semRetorno is filled in afterwards and takes the lowest marker left. A text must therefore
  // hold no percent sign followed by a digit: with '%1' in comando, the flag would land there and
  // %5 would remain.
  static QString InserirRegra(int cod, const QString& programa, const QString& nome, const QString& comando,
                              int semRetorno) {
    return QStringLiteral(
               "Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, ComandoSQL, FlagComandoExecucao) "
               "Values (%1, %2, %3, %4, %5)")
        .arg(cod)
        .arg(sysutils::QuotedStr(programa), sysutils::QuotedStr(nome), sysutils::QuotedStr(comando))
        .arg(semRetorno);
  }
  // The texts go in with the last arg call, so percent signs inside them are left alone.
  static QString InserirParametro(int cod, const QString& nome, const QString& dados) {
    return QStringLiteral(
               "Insert Into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro) Values (%1, %2, %3)")
        .arg(cod)
        .arg(sysutils::QuotedStr(nome), sysutils::QuotedStr(dados));
  }
  // Rules of the program Vendas: three wrong ones and one that deletes rows when it runs.
  static QStringList RegrasVendas() {
    // Rule 10 names a table that does not exist, 11 uses :Cliente without a parameter row, and 13
    // marks Limite as returned while its command yields only Nome. Rule 12 is valid and must give
    // no finding, which makes four rules and three errors.
    return {InserirRegra(10, QStringLiteral("Vendas"), QStringLiteral("Sem tabela"),
                         QStringLiteral("Select 1 From NaoExiste"), 0),
            InserirRegra(11, QStringLiteral("Vendas"), QStringLiteral("Parâmetro, não declarado"),
                         QStringLiteral("Select 1 From Cliente Where CodCliente = :Cliente"), 0),
            InserirRegra(12, QStringLiteral("Vendas"), QStringLiteral("Apaga o log"),
                         QStringLiteral("Delete From LogPedido Where CodPedido > :Cod"), 1),
            InserirParametro(12, QStringLiteral("Cod"), QStringLiteral("TipoParametro=2#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")),
            InserirRegra(13, QStringLiteral("Vendas"), QStringLiteral("Retorno"), QStringLiteral("Select Nome From Cliente"), 0),
            InserirParametro(13, QStringLiteral("Limite"),
                             QStringLiteral("TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=#"))};
  }

  QTemporaryDir pasta_;
  QString exe_;
  QProcessEnvironment ambiente_;
};

TEST_F(LinhaDeComando, DemoRulesCheckCleanAndBrokenRulesEndWithOne) {
  BancoVerificacao banco(Backend::FirebirdEmbutido);
  for (const QString& s : RegrasVendas()) banco.Exec(s);
  const QStringList log = banco.Linhas(kSelectLog);
  // The test's own connection is given up before the program opens the same file; the later call
  // of Linhas reads through the same object again.
  banco.Fechar();
  EscreverCatalogo({Embutida(QStringLiteral("Empresa 'Um'"), banco.Arquivo())});

  Saida s = Executar({QStringLiteral("--verificar"), QStringLiteral("Empresa 'Um'"), QStringLiteral("--programa"),
                      QStringLiteral("PedidoVenda")});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, QStringLiteral("Regras verificadas: 2. Erros: 0. Avisos: 0.\n"));
  EXPECT_EQ(s.err, QString());

  // The same options in their --name=value form; the quotes and the space in the connection name
  // must survive both forms.
  s = Executar({QStringLiteral("--verificar=Empresa 'Um'"), QStringLiteral("--programa=Vendas")});
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  // The split leaves an empty last element, so the list also proves that the output ends with one
  // line break. Column 15 is where NaoExiste starts after the 14 characters of "Select 1 From ",
  // and Firebird reports the unquoted name in capitals. The colon of :Cliente is character 42 of
  // its command.
  EXPECT_EQ(s.out.split(QLatin1Char('\n')),
            (QStringList{
                QStringLiteral("10 | Vendas | Sem tabela | erro | O comando não compila no servidor: Dynamic SQL "
                               "Error; SQL error code = -204; Table unknown; NAOEXISTE; At line 1, column 15"),
                QStringLiteral("11 | Vendas | Parâmetro, não declarado | erro | O parâmetro :Cliente não está na lista "
                               "de parâmetros da regra (linha 1, coluna 42)."),
                QStringLiteral("13 | Vendas | Retorno | erro | O parâmetro Limite está marcado como \"Retorna o Valor "
                               "para o Formulário\", mas o comando não retorna uma coluna Limite: Informar no Comando "
                               "um campo com o mesmo nome desse Parâmetro."),
                QStringLiteral("Regras verificadas: 4. Erros: 3. Avisos: 0."), QString()}));
  EXPECT_EQ(s.err, QString());

  // Every rule of the database, as CSV: a header, one record per finding; the summary goes to
  // standard error so that the table stays a table.
  s = Executar({QStringLiteral("--verificar"), QStringLiteral("Empresa 'Um'"), QStringLiteral("--formato"),
                QStringLiteral("csv")});
  EXPECT_EQ(s.codigo, 1);
  const QStringList csv = s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The header and the findings for rules 10, 11 and 13; csv[2] is therefore rule 11, whose name
  // and text are quoted because they contain commas.
  ASSERT_EQ(csv.size(), 4);
  EXPECT_EQ(csv[0], QStringLiteral("CodRegra,Programa,NomeRegra,Severidade,Texto"));
  EXPECT_EQ(csv[2], QStringLiteral("11,Vendas,\"Parâmetro, não declarado\",erro,\"O parâmetro :Cliente não está na "
                                   "lista de parâmetros da regra (linha 1, coluna 42).\""));
  // Seven is the four rules added here plus the three the database starts with.
  EXPECT_EQ(s.err, QStringLiteral("Regras verificadas: 7. Erros: 3. Avisos: 0.\n"));

  // The delete of rule 12 was prepared three times and never run.
  EXPECT_EQ(banco.Linhas(kSelectLog), log);
}

TEST_F(LinhaDeComando, WhatKeepsTheCheckFromRunningEndsWithTwo) {
  struct Caso {
    const char* descricao;
    QStringList args;
    // False leaves the folder without a catalogue file for that case.
    bool catalogo;
    int codigo;
    QString erro;
  } casos[] = {
      {"no catalogue", {QStringLiteral("--verificar"), QStringLiteral("Teste")}, false, 2,
       QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!\n")},
      {"unknown connection", {QStringLiteral("--verificar"), QStringLiteral("Outra")}, true, 2,
       QStringLiteral("Erro ao ler a Conexão!\n")},
      // Usage errors: the problem, then the program's usage.
      {"no connection name", {QStringLiteral("--verificar")}, true, 2,
       QStringLiteral("zorv-regras: Falta o valor de --verificar.\n\nUso:\n")},
      {"unknown format", {QStringLiteral("--verificar"), QStringLiteral("Teste"), QStringLiteral("--formato"),
                          QStringLiteral("xml")},
       true, 2, QStringLiteral("zorv-regras: Valor desconhecido de --formato: xml (use texto ou csv).\n\nUso:\n")},
      {"unknown option", {QStringLiteral("--verificar"), QStringLiteral("Teste"), QStringLiteral("-x")}, true, 2,
       QStringLiteral("zorv-regras: Opção desconhecida: -x\n\nUso:\n")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao);
    // The cases share one folder, so the catalogue of the case before must go. In the first round
    // there is nothing to remove, and the result is ignored.
    QFile::remove(pasta_.filePath(QStringLiteral("Zorv2003.mdb")));
    // No database is created at x.fdb: these cases have to end before one is needed.
    if (c.catalogo) EscreverCatalogo({Embutida(QStringLiteral("Teste"), pasta_.filePath(QStringLiteral("x.fdb")))});
    const Saida s = Executar(c.args);
    EXPECT_EQ(s.codigo, c.codigo);
    // An expected text that ends with the usage heading is only a prefix, and the synopsis line is
    // looked for separately; other texts must match in full.
    if (c.erro.endsWith(QStringLiteral("Uso:\n"))) {
      EXPECT_TRUE(s.err.startsWith(c.erro)) << s.err.toStdString();
      EXPECT_TRUE(s.err.contains(QStringLiteral("zorv-regras --verificar \"Nome da conexão\" [--programa NOME] "
                                                "[--formato texto|csv]\n")))
          << s.err.toStdString();
    } else {
      EXPECT_EQ(s.err, c.erro);
    }
    EXPECT_EQ(s.out, QString());
  }
}

// A program that has no rule is a typing error as far as the command line can tell, not a database
// without findings: the check says so and ends with 2. A database without any rule is no failure.
TEST_F(LinhaDeComando, AProgramWithoutRulesIsNoSuccess) {
  BancoVerificacao banco(Backend::FirebirdEmbutido);
  banco.Fechar();
  EscreverCatalogo({Embutida(QStringLiteral("Teste"), banco.Arquivo())});
  // The database does have rules for PedidoVenda, so the single space in the name is what makes
  // the search fail. The CSV form must not print even its header.
  for (const QString& formato : {QStringLiteral("texto"), QStringLiteral("csv")}) {
    SCOPED_TRACE(formato.toStdString());
    const Saida s = Executar({QStringLiteral("--verificar"), QStringLiteral("Teste"), QStringLiteral("--programa"),
                              QStringLiteral("Pedido Venda"), QStringLiteral("--formato"), formato});
    EXPECT_EQ(s.codigo, 2);
    EXPECT_EQ(s.out, QString());
    EXPECT_EQ(s.err, QStringLiteral("Nenhuma regra do programa Pedido Venda encontrada.\n"));
  }

  // Parameters go before the rules they belong to, an order that also holds if a foreign key ties
  // the two tables.
  banco.Exec(QStringLiteral("Delete From RegraFormularioParametro"));
  banco.Exec(QStringLiteral("Delete From RegraFormulario"));
  banco.Fechar();
  Saida s = Executar({QStringLiteral("--verificar"), QStringLiteral("Teste")});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, QStringLiteral("Regras verificadas: 0. Erros: 0. Avisos: 0.\n"));
  EXPECT_EQ(s.err, QString());
  s = Executar({QStringLiteral("--verificar"), QStringLiteral("Teste"), QStringLiteral("--formato"), QStringLiteral("csv")});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  // The header is printed even with no records, so a reader of the CSV still gets a valid, empty
  // table.
  EXPECT_EQ(s.out, QStringLiteral("CodRegra,Programa,NomeRegra,Severidade,Texto\n"));
  EXPECT_EQ(s.err, QStringLiteral("Regras verificadas: 0. Erros: 0. Avisos: 0.\n"));
}

// On a server that checks passwords: a refused login gives start-up's two messages as text; an
// encoded password is decoded as start-up decodes it.
TEST_F(LinhaDeComando, LoginThroughTheServerAsStartUpMakesIt) {
  testsupport::PrivateFirebirdServer servidor;
  servidor.Start();
  const QString base = servidor.CreateDatabase(QStringLiteral("regras.fdb"), BancoVerificacao::Conteudo());
  // The key has to be set before the next line encodes the password with it, and the program can
  // only log in if it decodes with the same key.
  DefinirChaveCriptografia(QStringLiteral("58463951"));
  const QString cifrada = TCriptografiaSenha(nullptr).CriptografarSenha(servidor.Password(), 0);
  // The rows are filled by position, in the order in which Conexao declares its fields.
  EscreverCatalogo(
      {{QStringLiteral("Recusada"), 1, servidor.ServerName(), base, servidor.User(), QStringLiteral("errada"), 0},
       {QStringLiteral("Cifrada"), 1, servidor.ServerName(), base, servidor.User(), cifrada, 1}});

  Saida s = Executar({QStringLiteral("--verificar"), QStringLiteral("Recusada")});
  EXPECT_EQ(s.codigo, 2);
  EXPECT_EQ(s.out, QString());
  // Only the first and last messages are fixed; the server's own words stand between them and are
  // checked just for "password".
  EXPECT_TRUE(s.err.startsWith(QStringLiteral("Erro na conexão DBExpress: \n"))) << s.err.toStdString();
  EXPECT_TRUE(s.err.endsWith(QStringLiteral("\nErro ao ler a Conexão!\n"))) << s.err.toStdString();
  EXPECT_TRUE(s.err.contains(QStringLiteral("password"), Qt::CaseInsensitive)) << s.err.toStdString();

  s = Executar({QStringLiteral("--verificar"), QStringLiteral("Cifrada")});
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, QStringLiteral("Regras verificadas: 3. Erros: 0. Avisos: 0.\n"));
  // The decoded password must show in neither stream.
  EXPECT_FALSE((s.out + s.err).contains(servidor.Password()));
}

// A SQL Server row of the catalogue goes through the ODBC back end; here the driver registered as
// FreeTDS is the SQLite ODBC driver.
TEST_F(LinhaDeComando, SqlServerRowGoesThroughOdbc) {
  ASSERT_TRUE(QFile::exists(testsupport::SqliteOdbcDriver()));
  BancoVerificacao banco(Backend::OdbcSqlite);
  for (const QString& s : RegrasVendas()) banco.Exec(s);
  const QStringList log = banco.Linhas(kSelectLog);
  banco.Fechar();
  QFile ini(pasta_.filePath(QStringLiteral("odbcinst.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // The program asks for its driver by the section name, so FreeTDS here leads it to the SQLite
  // library.
  ini.write("[FreeTDS]\nDriver=" + testsupport::SqliteOdbcDriver().toUtf8() + "\n");
  // The QFile lives until the test ends, so without this close the text might still be in its
  // buffer when the program reads the file.
  ini.close();
  // unixODBC looks for odbcinst.ini in this folder. The variable is set for the child process
  // only, not for the test's own process.
  ambiente_.insert(QStringLiteral("ODBCSYSINI"), pasta_.path());
  EscreverCatalogo({{QStringLiteral("Matriz"), 0, QStringLiteral("localhost"), banco.Arquivo(), QStringLiteral("sa"),
                     QStringLiteral("x"), 0}});

  Saida s = Executar({QStringLiteral("--verificar"), QStringLiteral("Matriz")});
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  const QStringList linhas = s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Three findings and the summary; the check also guards the indexes below.
  ASSERT_EQ(linhas.size(), 4) << s.out.toStdString();
  // Only the start is compared, which leaves room for what the driver adds after the message.
  // SQLite keeps the name as written, where Firebird gave it in capitals.
  EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("10 | Vendas | Sem tabela | erro | O comando não compila no "
                                                  "servidor: [SQLite]no such table: NaoExiste")))
      << linhas[0].toStdString();
  EXPECT_TRUE(linhas[1].startsWith(QStringLiteral("11 | Vendas | Parâmetro, não declarado | erro | O parâmetro :Cliente")));
  EXPECT_TRUE(linhas[2].startsWith(QStringLiteral("13 | Vendas | Retorno | erro | O parâmetro Limite")));
  EXPECT_EQ(linhas[3], QStringLiteral("Regras verificadas: 7. Erros: 3. Avisos: 0."));
  EXPECT_EQ(banco.Linhas(kSelectLog), log);
}

}  // namespace
