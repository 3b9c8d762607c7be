// The catalogue query on a catalogue of 5,000 connections written by our writer: listing in the
// chooser's order and looking one name up, against mdbtools' own mdb-export of the same table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <stdexcept>

#include "BenchRegistry.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/JetWriter.h"

extern char** environ;

namespace {

using namespace catalog;

constexpr int kConnections = 5000;

TJetTableDef Catalogue() {
  TJetTableDef t{QStringLiteral("Conexoes"),
                 {{QStringLiteral("NomeConexao"), TJetColumnType::Text, 255},
                  {QStringLiteral("TipoServidor"), TJetColumnType::Integer, 0},
                  {QStringLiteral("ServerName"), TJetColumnType::Text, 255},
                  {QStringLiteral("DataBase"), TJetColumnType::Text, 255},
                  {QStringLiteral("UserName"), TJetColumnType::Text, 255},
                  {QStringLiteral("Password"), TJetColumnType::Text, 255},
                  {QStringLiteral("FlagSenhasCriptografadas"), TJetColumnType::Integer, 0},
                  {QStringLiteral("ServidorAplicacao"), TJetColumnType::Text, 255},
                  {QStringLiteral("FlagMultiCamada"), TJetColumnType::Integer, 0},
                  {QStringLiteral("Porta"), TJetColumnType::LongInteger, 0}},
                 {}};
  QRandomGenerator random(5000);
  for (int i = 0; i < kConnections; ++i) {
    const int n = random.bounded(100000);
    t.rows.push_back({QStringLiteral("Filial %1 – São João %2").arg(n).arg(i), qint64(i % 2),
                      QStringLiteral("servidor%1.empresa.com.br").arg(i % 40),
                      QStringLiteral("/dados/regras/filial%1.fdb").arg(i), QStringLiteral("SYSDBA"),
                      QStringLiteral("qJ2inpQNCg=="), qint64(1), std::monostate{}, qint64(0), qint64(3050 + i % 7)});
  }
  return t;
}

QString ConnectionString(const QString& path) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
         QStringLiteral(";Persist Security Info=False");
}

int List(const QString& path) {
  TADOQuery q;
  q.SetConnectionString(ConnectionString(path));
  q.SetSQL(QStringLiteral("Select * From Conexoes order By NomeConexao"));
  q.Open();
  int n = 0;
  for (q.First(); !q.Eof(); q.Next()) n += q.FieldByName(QStringLiteral("NomeConexao"))->AsString().isEmpty() ? 0 : 1;
  q.Close();
  return n;
}

int Lookup(const QString& path, const QString& name) {
  TADOQuery q;
  q.SetConnectionString(ConnectionString(path));
  q.SetSQL(QStringLiteral("Select * From Conexoes\r\nWhere NomeConexao = '") + name + QStringLiteral("'"));
  q.Open();
  const int n = q.RecordCount();
  if (n > 0) (void)q.FieldByName(QStringLiteral("Password"))->AsString();
  q.Close();
  return n;
}

// mdb-export of the table, its output thrown away.
void MdbExport(const QString& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const QByteArray file = QFile::encodeName(path);
  char* argv[] = {const_cast<char*>("mdb-export"), const_cast<char*>(file.constData()), const_cast<char*>("Conexoes"),
                  nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("mdb-export could not be started");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mdb-export failed");
}

}  // namespace

ZORV_BENCH(catalog_query) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Zorv2003.mdb"));
  const TJetTableDef table = Catalogue();
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(BuildJetDatabase({table})) < 0)
      throw std::runtime_error("catalogue could not be written");
  }
  if (List(path) != kConnections) throw std::runtime_error("listing lost connections");
  // A name from the middle of the file, in other letter case.
  const QString wanted = std::get<QString>(table.rows[kConnections / 2][0]).toUpper();
  if (Lookup(path, wanted) != 1) throw std::runtime_error("look-up found no connection");
  const int runs = 15;
  const double list = bench::BestSeconds(runs, [&] { List(path); });
  const double lookup = bench::BestSeconds(runs, [&] { Lookup(path, wanted); });
  const double exported = bench::BestSeconds(runs, [&] { MdbExport(path); });
  report("catalog_list_seconds", list);
  report("catalog_lookup_seconds", lookup);
  report("catalog_mdb_export_seconds", exported);
  report("catalog_ratio", std::max(list, lookup) / exported);
}
