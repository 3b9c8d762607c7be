// The catalogue tool as people run it: a real process, standing in a folder of its own with its
// settings file beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "connection/UClassCriptografiaSenhas.h"
#include "platform/catalog/CatalogQuery.h"
#include "support/PrivateKeyring.h"

namespace {

struct Result {
  int exitCode = -1;
  QString out, err;
};

class ZorvCatalogo : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORV_CATALOGO_PROGRAM), Program()));
    QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override { DefinirChaveCriptografia(QStringLiteral("58463951")); }

  QString Program() const { return dir_.filePath(QStringLiteral("zorv-catalogo")); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return f.fileName();
  }

  Result Run(const QStringList& args, const QByteArray& input = {},
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir_.path());
    p.start(Program(), args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  QTemporaryDir dir_;
};

const QByteArray kHeader =
    "NomeConexao,TipoServidor,ServerName,DataBase,UserName,Password,FlagSenhasCriptografadas,ServidorAplicacao,"
    "FlagMultiCamada,Porta\r\n";

}  // namespace

TEST_F(ZorvCatalogo, CriarWritesACatalogueThatListarShowsInTheChoosersOrder) {
  const QString csv = WriteFile(QStringLiteral("conexoes.csv"),
                                kHeader +
                                    "Produção,1,,/dados/regras.fdb,SYSDBA,masterkey,0,,0,3050\r\n"
                                    "\"O'Brien, filial\",0,sqlhost,Regras,sa,\"se,nha\",,app,1,50000\r\n"
                                    "ação,1,srv,db,u,p,1,,2,\r\n"
                                    "Acao,1,srv,db,u,p,1,,0,1\r\n"
                                    "produção,1,srv,db,u,p,0,,0,1\r\n");
  const Result criar = Run({QStringLiteral("criar"), QStringLiteral("Zorv2003.mdb"), csv});
  EXPECT_EQ(criar.exitCode, 0) << criar.err.toStdString();
  EXPECT_TRUE(criar.out.isEmpty() && criar.err.isEmpty());

  const Result listar = Run({QStringLiteral("listar"), QStringLiteral("Zorv2003.mdb")});
  EXPECT_EQ(listar.exitCode, 0) << listar.err.toStdString();
  EXPECT_EQ(listar.out, QStringLiteral("Acao\nação\nO'Brien, filial\nProdução\nprodução\n"));

  catalog::TADOQuery q;
  q.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                        Path(QStringLiteral("Zorv2003.mdb")) + QStringLiteral(";Persist Security Info=False"));
  q.SetSQL(QStringLiteral("Select * From Conexoes\r\nWhere NomeConexao = 'o''brien, FILIAL'"));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("Password"))->AsString(), QStringLiteral("se,nha"));
  EXPECT_TRUE(q.FieldByName(QStringLiteral("FlagSenhasCriptografadas"))->IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("Porta"))->AsInteger(), 50000);
  EXPECT_TRUE(q.FieldByName(QStringLiteral("ServerName"))->AsString() == QStringLiteral("sqlhost"));
}

TEST_F(ZorvCatalogo, ACatalogueWithoutTheOptionalColumn) {
  const QString csv = WriteFile(QStringLiteral("c.csv"),
                                "NomeConexao,TipoServidor,ServerName,DataBase,UserName,Password,ServidorAplicacao,"
                                "FlagMultiCamada,Porta\nA,1,,db,u,p,,0,0\n");
  ASSERT_EQ(Run({QStringLiteral("criar"), QStringLiteral("c.mdb"), csv}).exitCode, 0);
  catalog::TADOQuery q;
  q.SetConnectionString(QStringLiteral("Data Source=") + Path(QStringLiteral("c.mdb")));
  q.SetSQL(QStringLiteral("Select * From Conexoes"));
  q.Open();
  EXPECT_EQ(q.FindField(QStringLiteral("FlagSenhasCriptografadas")), nullptr);
  EXPECT_EQ(q.RecordCount(), 1);
}

// Without a catalogue path the catalogue goes to the user's configuration folder, where an installed
// program finds it, and the tool says where it went.
TEST_F(ZorvCatalogo, CriarWithoutAPathWritesToTheUsersConfigurationFolder) {
  const QString csv = WriteFile(QStringLiteral("c.csv"), kHeader + "Usuario,1,,db,u,p,0,,0,0\n");
  struct Case {
    const char* name;
    const char* xdg;  // nullptr: unset; "@" stands for the test's folder
    const char* folder;  // below the test's folder
  } cases[] = {
      {"XDG_CONFIG_HOME", "@/cfg", "cfg/zorv-regras"},
      {"no XDG_CONFIG_HOME", nullptr, "home/.config/zorv-regras"},
      {"relative XDG_CONFIG_HOME", "cfg", "home/.config/zorv-regras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Path(QStringLiteral("cfg"))).removeRecursively();
    QDir(Path(QStringLiteral("home"))).removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("home")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
    if (c.xdg)
      env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromUtf8(c.xdg).replace(QLatin1Char('@'), dir_.path()));
    else
      env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    const QString mdb = Path(QString::fromLatin1(c.folder)) + QStringLiteral("/Zorv2003.mdb");

    const Result criar = Run({QStringLiteral("criar"), csv}, {}, env);
    EXPECT_EQ(criar.exitCode, 0) << criar.err.toStdString();
    EXPECT_EQ(criar.out, QStringLiteral("Catálogo gravado em %1\n").arg(mdb));
    EXPECT_EQ(Run({QStringLiteral("listar"), mdb}).out, QStringLiteral("Usuario\n"));
    // The folders it made are the user's alone: the catalogue may hold passwords.
    EXPECT_EQ(QFileInfo(QFileInfo(mdb).absolutePath()).permissions().toInt() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(mdb).permissions().toInt() & 0x0077, 0);

    const Result refused = Run({QStringLiteral("criar"), csv}, {}, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              QStringLiteral("zorv-catalogo: O arquivo \"%1\" já existe; use --substituir para substituí-lo.\n").arg(mdb));
    EXPECT_EQ(Run({QStringLiteral("criar"), QStringLiteral("--substituir"), csv}, {}, env).exitCode, 0);
  }
}

TEST_F(ZorvCatalogo, NeverOverwritesUnlessAsked) {
  const QString first = WriteFile(QStringLiteral("a.csv"), kHeader + "Primeira,1,,db,u,p,0,,0,0\n");
  const QString second = WriteFile(QStringLiteral("b.csv"), kHeader + "Segunda,1,,db,u,p,0,,0,0\n");
  ASSERT_EQ(Run({QStringLiteral("criar"), QStringLiteral("Zorv2003.mdb"), first}).exitCode, 0);

  const Result refused = Run({QStringLiteral("criar"), QStringLiteral("Zorv2003.mdb"), second});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(
      refused.err,
      QStringLiteral("zorv-catalogo: O arquivo \"Zorv2003.mdb\" já existe; use --substituir para substituí-lo.\n"));
  EXPECT_EQ(Run({QStringLiteral("listar"), QStringLiteral("Zorv2003.mdb")}).out, QStringLiteral("Primeira\n"));

  const Result replaced =
      Run({QStringLiteral("criar"), QStringLiteral("Zorv2003.mdb"), second, QStringLiteral("--substituir")});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
  EXPECT_EQ(Run({QStringLiteral("listar"), QStringLiteral("Zorv2003.mdb")}).out, QStringLiteral("Segunda\n"));
  // Only the catalogue and the inputs are in the folder: no temporary file stays behind.
  QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
  files.sort();
  EXPECT_EQ(files, (QStringList{QStringLiteral("Zorv2003.mdb"), QStringLiteral("a.csv"), QStringLiteral("b.csv"),
                                QStringLiteral("zorv-catalogo")}));
}

TEST_F(ZorvCatalogo, RefusesWhatItCannotStoreAndWritesNothing) {
  struct Case {
    QByteArray csv;
    const char* message;
  } cases[] = {
      {kHeader + "A\xF0\x9F\x98\x80,1,,db,u,p,0,,0,0\n",
       "\"linha 2: coluna \"NomeConexao\": o caractere U+1F600 está fora do plano básico do Unicode"},
      {kHeader + QByteArray(256, 'x') + ",1,,db,u,p,0,,0,0\n",
       "linha 2: coluna \"NomeConexao\": o texto tem 256 caracteres e a coluna guarda no máximo 255"},
      {kHeader + "A,um,,db,u,p,0,,0,0\n", "linha 2: coluna \"TipoServidor\": \"um\" não é um número inteiro"},
      {"NomeConexao,Tipo\n", "linha 1: coluna desconhecida \"Tipo\""},
      {"NomeConexao\n", "linha 1: falta a coluna obrigatória \"TipoServidor\""},
  };
  for (const Case& c : cases) {
    const QString csv = WriteFile(QStringLiteral("c.csv"), c.csv);
    const Result r = Run({QStringLiteral("criar"), QStringLiteral("n.mdb"), csv});
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message).mid(c.message[0] == '"' ? 1 : 0))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("n.mdb")))) << c.message;
  }
  const Result notJet = Run({QStringLiteral("listar"), WriteFile(QStringLiteral("x.mdb"), QByteArray(8192, 'x'))});
  EXPECT_EQ(notJet.exitCode, 1);
  EXPECT_TRUE(notJet.err.contains(QStringLiteral("não é um banco de dados Jet"))) << notJet.err.toStdString();
}

TEST_F(ZorvCatalogo, UsageErrorsShowTheUsageAndExitWith2) {
  const QStringList calls[] = {
      {},
      {QStringLiteral("apagar")},
      {QStringLiteral("criar"), QStringLiteral("a.mdb")},
      {QStringLiteral("criar"), QStringLiteral("--forcar"), QStringLiteral("a.mdb"), QStringLiteral("b.csv")},
      {QStringLiteral("listar")},
      {QStringLiteral("listar"), QStringLiteral("a.mdb"), QStringLiteral("b.mdb")},
      {QStringLiteral("codificar-senha"), QStringLiteral("senha")},
      {QStringLiteral("senha")},
      {QStringLiteral("senha"), QStringLiteral("a"), QStringLiteral("b")}};
  for (const QStringList& args : calls) {
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Uso:"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

TEST_F(ZorvCatalogo, CodificarSenhaWritesWhatTheDecoderReadsBackWithTheKeyBesideIt) {
  TCriptografiaSenha decoder(nullptr);
  auto encode = [&](const QByteArray& input, const QStringList& extra = {}) {
    const Result r = Run(QStringList{QStringLiteral("codificar-senha")} + extra, input);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QLatin1Char('\n')));
    return r.out.trimmed();
  };
  // No settings file: the default key.
  DefinirChaveCriptografia(QStringLiteral("58463951"));
  EXPECT_EQ(decoder.DescriptografarSenha(encode("masterkey\n"), 0), QStringLiteral("masterkey"));
  EXPECT_EQ(decoder.DescriptografarSenha(encode("S\xC3\xA3o Paulo \xE2\x82\xAC\r\n"), 0),
            QStringLiteral("São Paulo €"));

  WriteFile(QStringLiteral("zorv-regras.ini"), "ChaveCriptografia=outra chave\n");
  const QString stored = encode("masterkey");
  DefinirChaveCriptografia(QStringLiteral("outra chave"));
  EXPECT_EQ(decoder.DescriptografarSenha(stored, 0), QStringLiteral("masterkey"));

  const QString ini = WriteFile(QStringLiteral("outro.ini"), "[General]\nChaveCriptografia=xyz\n");
  const QString other = encode("masterkey", {QStringLiteral("--chave-de"), ini});
  DefinirChaveCriptografia(QStringLiteral("xyz"));
  EXPECT_EQ(decoder.DescriptografarSenha(other, 0), QStringLiteral("masterkey"));

  WriteFile(QStringLiteral("zorv-regras.ini"), "");
  const Result refused = Run({QStringLiteral("codificar-senha")}, "\xC3\x8B\n");  // 'Ë' + '5' wraps to 0
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("não volta intacto"))) << refused.err.toStdString();
  EXPECT_TRUE(refused.out.isEmpty());
  const Result missingIni =
      Run({QStringLiteral("codificar-senha"), QStringLiteral("--chave-de"), Path(QStringLiteral("falta.ini"))}, "x");
  EXPECT_EQ(missingIni.exitCode, 1);
  EXPECT_TRUE(missingIni.err.contains(QStringLiteral("falta.ini")));
}

// The password of a connection into the desktop keyring, read from standard input (never from the
// arguments); the catalogue then keeps an empty password, so that start-up takes the keyring's.
TEST_F(ZorvCatalogo, SenhaStoresThePasswordInTheKeyringAndEmptiesItInTheCatalogue) {
  testsupport::PrivateKeyring keyring;
  QProcessEnvironment env = keyring.Environment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("cfg")));
  const QString csv = WriteFile(QStringLiteral("c.csv"), kHeader + "Matriz,1,db.local/3051,/d/m.fdb,SYSDBA,velha,0,app,1,211\n"
                                                                   "Filial,1,,/d/f.fdb,SYSDBA,,0,,0,0\n");
  ASSERT_EQ(Run({QStringLiteral("criar"), csv}, {}, env).exitCode, 0);
  const QString mdb = Path(QStringLiteral("cfg/zorv-regras/Zorv2003.mdb"));

  const Result guardada = Run({QStringLiteral("senha"), QStringLiteral("Matriz")}, "S\xC3\xAAnha nova\n", env);
  EXPECT_EQ(guardada.exitCode, 0) << guardada.err.toStdString();
  EXPECT_EQ(guardada.out,
            QStringLiteral("Senha guardada no chaveiro do sistema e apagada do catálogo %1.\n").arg(mdb));
  int rc = -1;
  EXPECT_EQ(keyring.Lookup({QStringLiteral("aplicacao"), QStringLiteral("zorv-regras"), QStringLiteral("conexao"),
                            QStringLiteral("Matriz"), QStringLiteral("servidor"), QStringLiteral("db.local/3051"),
                            QStringLiteral("banco"), QStringLiteral("/d/m.fdb"), QStringLiteral("usuario"),
                            QStringLiteral("SYSDBA")},
                           &rc),
            QStringLiteral("Sênha nova"));
  EXPECT_EQ(rc, 0);
  QProcess exportar;
  exportar.start(QStringLiteral("mdb-export"), {mdb, QStringLiteral("Conexoes")});
  exportar.waitForFinished(30000);
  EXPECT_EQ(QString::fromUtf8(exportar.readAllStandardOutput()).section(QLatin1Char('\n'), 1, 1),
            QStringLiteral("\"Matriz\",1,\"db.local/3051\",\"/d/m.fdb\",\"SYSDBA\",,0,\"app\",1,211"));

  // A row without a password of its own is left as it is.
  const Result filial = Run({QStringLiteral("senha"), QStringLiteral("Filial")}, "outra", env);
  EXPECT_EQ(filial.exitCode, 0) << filial.err.toStdString();
  EXPECT_EQ(filial.out, QStringLiteral("Senha guardada no chaveiro do sistema.\n"));

  const Result desconhecida = Run({QStringLiteral("senha"), QStringLiteral("Outra")}, "x", env);
  EXPECT_EQ(desconhecida.exitCode, 1);
  EXPECT_EQ(desconhecida.err,
            QStringLiteral("zorv-catalogo: A conexão \"Outra\" não existe no catálogo \"%1\".\n").arg(mdb));
  const Result vazia = Run({QStringLiteral("senha"), QStringLiteral("Filial")}, "\n", env);
  EXPECT_EQ(vazia.exitCode, 1);
  EXPECT_TRUE(vazia.err.contains(QStringLiteral("vazia"))) << vazia.err.toStdString();

  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + Path(QStringLiteral("sem-bus")));
  const Result semChaveiro = Run({QStringLiteral("senha"), QStringLiteral("Filial")}, "x", env);
  EXPECT_EQ(semChaveiro.exitCode, 1);
  EXPECT_TRUE(semChaveiro.err.startsWith(QStringLiteral("zorv-catalogo: Não há chaveiro do sistema: ")))
      << semChaveiro.err.toStdString();
}
