// The SQL Server texts, checked without a SQL Server: the script of the rule tables and every
// statement the rule windows send go through the ODBC back end on SQLite wherever the two dialects
// agree. The tables below state, statement by statement, which ones depend on SQL Server syntax and
// why that syntax is right for SQL Server.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <map>

#include "platform/driver/SqlExpr.h"
#include "rules/URegraSQL.h"
#include "support/SqlScript.h"
#include "support/SqliteOdbcDatabase.h"

namespace {

using driver::TSQLQuery;
using namespace rules::sql;

QStringList SqlServerSchema() {
  return testsupport::SplitSqlScript(testsupport::ReadSourceFile(QStringLiteral("db/sqlserver/schema.sql")));
}

QString TableOf(const QString& statement) {
  return QRegularExpression(QStringLiteral("^CREATE TABLE (\\w+)")).match(statement).captured(1);
}

struct SchemaRow {
  const char* table;
  bool sqlServerSyntax;
  const char* why;
};

const SchemaRow kSchema[] = {
    {"RegraFormulario", true,
     "varchar(max) is SQL Server's type for text past 8000 bytes: ComandoSQL and DadosRegra hold memos of any length, "
     "which the driver binds as long text. SQLite has no (max) and runs the statement with text in its place."},
    {"RegraFormularioParametro", true, "varchar(max) for the memo DadosParametro, as above."},
};

TEST(SqlServerText, SchemaStatementsRunOnSqliteWhereTheDialectsAgree) {
  const QStringList statements = SqlServerSchema();
  ASSERT_EQ(statements.size(), static_cast<int>(std::size(kSchema)));
  for (const QString& statement : statements) {
    const QString table = TableOf(statement);
    const SchemaRow* row = nullptr;
    for (const SchemaRow& r : kSchema)
      if (table == QLatin1String(r.table)) row = &r;
    ASSERT_NE(row, nullptr) << "a statement the table does not state: " << statement.toStdString();
    EXPECT_EQ(testsupport::SqliteForm(statement) != statement, row->sqlServerSyntax) << row->table << ": " << row->why;
  }
  // The fixture runs every statement of the script, each in its SQLite form.
  testsupport::SqliteOdbcDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("select * from RegraFormulario"));
  EXPECT_EQ(q.Describe().columns.size(), 13u);
  q.SetSQL(QStringLiteral("select * from RegraFormularioParametro"));
  EXPECT_EQ(q.Describe().columns.size(), 4u);
}

// The columns of each CREATE TABLE: name → type and nullability as written, letter case folded.
std::map<QString, std::map<QString, QString>> Columns(const QStringList& statements) {
  std::map<QString, std::map<QString, QString>> tables;
  const QRegularExpression column(QStringLiteral("^\\s*(\\w+)\\s+(\\w+(?:\\s*\\([^)]*\\))?(?:\\s+SUB_TYPE\\s+\\w+)?)\\s*(NOT NULL|NULL)?\\s*,?\\s*$"),
                                  QRegularExpression::CaseInsensitiveOption);
  const QRegularExpression key(QStringLiteral("CONSTRAINT\\s+(\\w+)\\s+PRIMARY KEY\\s*\\(([^)]*)\\)"),
                               QRegularExpression::CaseInsensitiveOption);
  for (const QString& statement : statements) {
    auto& columns = tables[TableOf(statement)];
    for (const QString& line : statement.split(QLatin1Char('\n'))) {
      const auto k = key.match(line);
      if (k.hasMatch()) {
        columns[QStringLiteral("(key ") + k.captured(1).toUpper() + QStringLiteral(")")] =
            k.captured(2).remove(QLatin1Char(' ')).toUpper();
        continue;
      }
      const auto c = column.match(line);
      if (!c.hasMatch() || line.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)) continue;
      const bool notNull = c.captured(3).compare(QLatin1String("NOT NULL"), Qt::CaseInsensitive) == 0;
      columns[c.captured(1).toUpper()] = c.captured(2).simplified().toUpper() + (notNull ? QStringLiteral(" NOT NULL") : QString());
    }
  }
  return tables;
}

// The SQL Server script against the Firebird one: the same tables, columns, nullability and keys;
// the types agree but for the memos, which are BLOB SUB_TYPE TEXT on Firebird and varchar(max) on
// SQL Server.
TEST(SqlServerText, SchemaHasTheFirebirdTablesColumnForColumn) {
  auto firebird = Columns(testsupport::SplitSqlScript(testsupport::ReadSourceFile(QStringLiteral("db/firebird/schema.sql"))));
  const auto sqlServer = Columns(SqlServerSchema());
  for (auto& [table, columns] : firebird)
    for (auto& [name, type] : columns) {
      type.replace(QStringLiteral("BLOB SUB_TYPE TEXT"), QStringLiteral("VARCHAR(MAX)"));
      type.replace(QStringLiteral("INTEGER"), QStringLiteral("INT"));
    }
  EXPECT_EQ(firebird, sqlServer);
  ASSERT_EQ(sqlServer.count(QStringLiteral("RegraFormulario")), 1u);
  EXPECT_EQ(sqlServer.at(QStringLiteral("RegraFormulario")).size(), 14u);  // 13 columns and the key
}

// ---- The rule statements ----

struct StatementRow {
  const char* name;
  QStringList lines;
  bool sqlServerSyntax;  // none of them: every one is plain SQL both dialects read alike
  std::function<void(TSQLQuery&)> bind;
  int rows;  // rows read by a select, rows affected by any other statement
};

void SetRule(TSQLQuery& q, const QString& programa, const QString& comando) {
  auto& p = q.Params();
  p.ParamByName(QStringLiteral("CodRegra")).SetAsInteger(1);
  p.ParamByName(QStringLiteral("Programa")).SetAsString(programa);
  p.ParamByName(QStringLiteral("NomeRegra")).SetAsString(QStringLiteral("D'Ávila"));
  p.ParamByName(QStringLiteral("Observacoes")).SetAsString(QStringLiteral("Observação"));
  p.ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(comando);
  p.ParamByName(QStringLiteral("MensagemValidacao")).SetAsString(QStringLiteral("Crédito insuficiente"));
  p.ParamByName(QStringLiteral("AcaoValidacao")).SetAsInteger(14);
  p.ParamByName(QStringLiteral("FlagAtiva")).SetAsInteger(1);
  p.ParamByName(QStringLiteral("FlagResultadoObrigatorio")).SetAsInteger(0);
  p.ParamByName(QStringLiteral("DadosRegra")).SetAsMemo(QString());
  p.ParamByName(QStringLiteral("FlagComandoExecucao")).SetAsInteger(0);
  p.ParamByName(QStringLiteral("MomentoValidacao")).SetAsInteger(6);
}

void SetParameter(TSQLQuery& q, const QString& nome, const QString& dados) {
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(1);
  q.Params().ParamByName(QStringLiteral("NomeParametro")).SetAsString(nome);
  q.Params().ParamByName(QStringLiteral("DadosParametro")).SetAsMemo(dados);
}

// Every statement of the rule windows, in the order of a rule's life: created, found, changed with
// its parameters, browsed, deleted. Each runs as the windows send it, unchanged.
TEST(SqlServerText, EveryRuleStatementRunsUnchangedThroughOdbc) {
  const QString comando = QStringLiteral("Select 1 From Cliente Where Nome = :Nome -- produção\n").repeated(1000);
  const auto none = [](TSQLQuery&) {};
  const std::vector<StatementRow> steps = {
      {"next code, empty table", ProximoCodigo(), false, none, 1},
      {"insert rule", InserirRegra(), false, [&](TSQLQuery& q) { SetRule(q, QStringLiteral("Pedido"), comando); }, 1},
      {"next code", ProximoCodigo(), false, none, 1},
      {"duplicate check", RegraDuplicada(QStringLiteral("Pedido"), QStringLiteral("D'Ávila")), false, none, 1},
      {"load rule", CarregarRegra(1), false, none, 1},
      {"update rule", AlterarRegra(), false, [&](TSQLQuery& q) { SetRule(q, QStringLiteral("Pedido2"), comando); }, 1},
      {"insert parameter", InserirParametro(), false, [](TSQLQuery& q) { SetParameter(q, QStringLiteral("A"), QStringLiteral("TipoParametro=2#")); }, 1},
      {"insert parameter, quote in the name", InserirParametro(), false,
       [](TSQLQuery& q) { SetParameter(q, QStringLiteral("O'Neil"), QStringLiteral("TipoParametro=1#")); }, 1},
      {"find parameter", LocalizarParametro(1, QStringLiteral("O'Neil")), false, none, 1},
      {"update parameter", AlterarParametro(), false, [](TSQLQuery& q) { SetParameter(q, QStringLiteral("A"), QStringLiteral("TipoParametro=3#")); }, 1},
      {"load parameters", CarregarParametros(1), false, none, 2},
      {"delete removed parameters", ExcluirParametrosRemovidos(1, {QStringLiteral("A")}), false, none, 1},
      {"browse rules", ConsultarRegras(), false, none, 1},
      {"delete rule parameters", ExcluirParametrosDaRegra(1), false, none, 1},
      {"delete rule", ExcluirRegra(1), false, none, 1},
  };
  testsupport::SqliteOdbcDatabase db;
  for (const StatementRow& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_FALSE(step.sqlServerSyntax);
    TSQLQuery q;
    q.SetSQLConnection(&db.Connection());
    q.SetSQL(TextoDe(step.lines));
    step.bind(q);
    if (step.lines.first().startsWith(QLatin1String("Select"))) {
      q.Open();
      int rows = 0;
      for (; !q.Eof(); q.Next()) ++rows;
      EXPECT_EQ(rows, step.rows);
    } else {
      EXPECT_EQ(q.ExecSQL(), step.rows);
    }
  }
  // What the statements wrote is what was bound: the next code after rule 1, and the whole memo.
  TSQLQuery check;
  check.SetSQLConnection(&db.Connection());
  check.SetSQL(TextoDe(ProximoCodigo()));
  check.Open();
  EXPECT_TRUE(check.IsNull(0));  // no rule left
  check.SetSQL(TextoDe(InserirRegra()));
  SetRule(check, QStringLiteral("Pedido"), comando);
  check.ExecSQL();
  check.SetSQL(TextoDe(CarregarRegra(1)));
  check.Open();
  EXPECT_EQ(check.AsString(check.FieldIndex(QStringLiteral("ComandoSQL"))), comando);
  EXPECT_EQ(check.AsString(check.FieldIndex(QStringLiteral("NomeRegra"))), QStringLiteral("D'Ávila"));
  check.SetSQL(TextoDe(ProximoCodigo()));
  check.Open();
  EXPECT_EQ(check.AsLargeInt(0), 2);
}


// The reads of a save that others may overtake hold what they read until the save's transaction
// ends. On SQL Server that is a table hint, written where T-SQL takes it: right after the table in
// the FROM clause, before WHERE. SQLite has no hints; the same text without its hint is what runs
// here, so that everything but the hint is checked as the server would read it.
struct LockingRow {
  const char* name;
  QStringList sqlServer;
  const char* hint;
  int rows;
};

TEST(SqlServerText, LockingReadsCarryTheHintAfterTheTableAndRunWithoutIt) {
  using dataaccess::TTipoServidor;
  const QString pedido = QStringLiteral("Pedido");
  const LockingRow rows[] = {
      {"rule read before a save or delete", CarregarRegraBloqueada(1, TTipoServidor::SQLServer),
       " With (UpdLock, RowLock)", 1},
      {"duplicate check of a new rule", RegraDuplicadaNaGravacao(pedido, QStringLiteral("D'Ávila"), TTipoServidor::SQLServer),
       " With (UpdLock, HoldLock)", 1},
      {"proposed code taken", CodigoOcupado(1, TTipoServidor::SQLServer), " With (UpdLock, HoldLock)", 1},
      {"next free code", ProximoCodigoNaGravacao(TTipoServidor::SQLServer), " With (UpdLock, HoldLock)", 1},
  };
  testsupport::SqliteOdbcDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(TextoDe(InserirRegra()));
  SetRule(q, pedido, QStringLiteral("Select 1"));
  ASSERT_EQ(q.ExecSQL(), 1);
  for (const LockingRow& row : rows) {
    SCOPED_TRACE(row.name);
    const QString text = TextoDe(row.sqlServer);
    const QString hint = QString::fromUtf8(row.hint);
    EXPECT_TRUE(text.contains(QStringLiteral("From RegraFormulario") + hint)) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("With (")), 1);
    QString plain = text;
    plain.remove(hint);
    q.SetSQL(plain);
    q.Open();
    int n = 0;
    for (; !q.Eof(); q.Next()) ++n;
    q.Close();
    EXPECT_EQ(n, row.rows);
  }
  // Firebird locks the row it fetches with its own clause at the end of the select.
  EXPECT_EQ(TextoDe(CarregarRegraBloqueada(1, TTipoServidor::InterBase)),
            TextoDe(CarregarRegra(1)).trimmed() + QStringLiteral(" With Lock\r\n"));
}

}  // namespace
