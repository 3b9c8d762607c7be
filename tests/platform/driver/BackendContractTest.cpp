// What every back end of the driver layer does the same way, run on each of them: Firebird
// embedded, Firebird through a private loopback server, and ODBC through the SQLite ODBC driver.
// A case one back end cannot run is a row of its own that says why.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <memory>
#include <vector>

#include "BackendDatabases.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/Provider.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "support/SqliteOdbcDatabase.h"

namespace {

using drivertest::Backend;
using drivertest::Exec;
using drivertest::Scalar;
using driver::TFieldType;
using driver::TSQLConnection;
using driver::TSQLQuery;
using testsupport::DatabaseErrorText;

const QString kPortuguese = QStringLiteral("Validação Ação Produção € Ñandú");
const QString kNotOpen = QStringLiteral("A consulta não está aberta");
const QString kNoRow = QStringLiteral("A consulta não tem registro atual");

// A memo longer than any text column and than one blob segment, in WIN1252 one byte a character.
QString LongMemo() { return (QStringLiteral("Regra de produção; ") + kPortuguese + QLatin1Char('\n')).repeated(800); }

const QString kInsert = QStringLiteral(
    "Insert Into RegraFormulario(CodRegra, Programa, NomeRegra, ComandoSQL, AcaoValidacao)\n"
    "Values (:CodRegra, :Programa, :NomeRegra, :ComandoSQL, :AcaoValidacao)");

void Insert(TSQLConnection& c, int cod, const QString& programa, const QString& comando = QString()) {
  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(kInsert);
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(cod);
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(programa);
  q.Params().ParamByName(QStringLiteral("NomeRegra")).SetNull(TFieldType::ftString);
  q.Params().ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(comando);
  q.Params().ParamByName(QStringLiteral("AcaoValidacao")).SetNull(TFieldType::ftInteger);
  ASSERT_EQ(q.ExecSQL(), 1);
}

int64_t Count(TSQLConnection& c) {
  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(QStringLiteral("select count(*) from RegraFormulario"));
  q.Open();
  return q.AsLargeInt(0);
}

// The codes of the rest of an open select on RegraFormulario.
std::vector<int64_t> ReadCodes(TSQLQuery& q) {
  std::vector<int64_t> codes;
  for (; !q.Eof(); q.Next()) codes.push_back(q.AsLargeInt(0));
  return codes;
}

std::string RowName(const testing::TestParamInfo<Backend>& info) { return drivertest::BackendName(info.param); }

const auto kBackends = testing::Values(Backend::FirebirdEmbedded, Backend::FirebirdServer, Backend::OdbcSqlite);

class BackendContract : public testing::TestWithParam<Backend> {
 protected:
  static void TearDownTestSuite() { drivertest::StopSharedServer(); }
  void SetUp() override { db_ = drivertest::TestDatabase::Create(GetParam()); }
  TSQLConnection& C() { return db_->Connection(); }

  std::unique_ptr<drivertest::TestDatabase> db_;
};

TEST_P(BackendContract, OpenReadAllCloseAndReopenKeepActiveAndEofInStep) {
  for (int cod : {3, 1, 2}) ASSERT_NO_FATAL_FAILURE(Insert(C(), cod, QStringLiteral("P%1").arg(cod)));
  TSQLQuery q;
  q.SetSQLConnection(&C());
  q.SetSQL(QStringLiteral("select CodRegra, Programa from RegraFormulario order by CodRegra"));
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());

  q.Open();
  EXPECT_TRUE(q.Active());
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.AsString(1), QStringLiteral("P1"));
  EXPECT_EQ(ReadCodes(q), (std::vector<int64_t>{1, 2, 3}));
  // At the end: still open, but no current row to read.
  EXPECT_TRUE(q.Active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(DatabaseErrorText([&] { q.AsString(1); }), kNoRow);
  q.Next();
  EXPECT_TRUE(q.Eof());

  q.Close();
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(DatabaseErrorText([&] { q.AsLargeInt(0); }), kNotOpen);
  q.Next();  // nothing to fetch, nothing raised
  EXPECT_FALSE(q.Active());

  // The same query opens again from its first row, also while it is still open.
  q.Open();
  q.Next();
  EXPECT_EQ(q.AsLargeInt(0), 2);
  q.Open();
  EXPECT_EQ(ReadCodes(q), (std::vector<int64_t>{1, 2, 3}));
  q.Close();

  // A select without rows is open and at its end at once.
  q.SetSQL(QStringLiteral("select CodRegra from RegraFormulario where CodRegra > 100"));
  q.Open();
  EXPECT_TRUE(q.Active());
  EXPECT_TRUE(q.Eof());
  q.Close();
  EXPECT_FALSE(q.Active());
}

TEST_P(BackendContract, FailedOpenAndExecSqlLeaveNoResult) {
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 1, QStringLiteral("P")));
  TSQLQuery q;
  q.SetSQLConnection(&C());
  q.SetSQL(QStringLiteral("select CodRegra from RegraFormulario"));
  q.Open();
  ASSERT_TRUE(q.Active());

  // A failed open ends what was open and opens nothing; the server's message comes through.
  q.SetSQL(QStringLiteral("select * from TabelaQueNaoExiste"));
  const QString text = DatabaseErrorText([&] { q.Open(); });
  EXPECT_TRUE(text.startsWith(db_->UnknownTableText())) << text.toStdString();
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(DatabaseErrorText([&] { q.AsString(0); }), kNotOpen);

  // ExecSQL leaves no result, also after an open one and for a select.
  q.SetSQL(QStringLiteral("select CodRegra from RegraFormulario"));
  q.Open();
  q.SetSQL(QStringLiteral("update RegraFormulario set Programa = 'Q' where CodRegra = 1"));
  EXPECT_EQ(q.ExecSQL(), 1);
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  q.SetSQL(QStringLiteral("select CodRegra from RegraFormulario"));
  EXPECT_EQ(q.ExecSQL(), 0);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(DatabaseErrorText([&] { q.AsLargeInt(0); }), kNotOpen);

  // Inside an explicit transaction a failed open leaves the transaction usable.
  C().StartTransaction();
  q.SetSQL(QStringLiteral("select * from TabelaQueNaoExiste"));
  EXPECT_FALSE(DatabaseErrorText([&] { q.Open(); }).isEmpty());
  EXPECT_TRUE(C().InTransaction());
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 2, QStringLiteral("P")));
  C().Commit();
  EXPECT_EQ(Count(C()), 2);
}

// The path the windows take: client dataset, provider, query.
TEST_P(BackendContract, ClientDatasetCountsTheRowsAfterOpenCloseFailureAndExecute) {
  const QString memo = LongMemo();
  for (int cod : {1, 2, 3}) ASSERT_NO_FATAL_FAILURE(Insert(C(), cod, kPortuguese, cod == 3 ? memo : QString()));
  QObject window;
  auto* query = new TSQLQuery(&window);
  query->setObjectName(QStringLiteral("_sql0_1"));
  query->SetSQLConnection(&C());
  auto* provider = new dataset::TDataSetProvider(&window);
  provider->setObjectName(QStringLiteral("_dsp0_1"));
  provider->SetDataSet(query);
  provider->SetOptions(30724);
  auto* cds = new dataset::TClientDataSet(&window);
  cds->SetProviderName(QStringLiteral("_dsp0_1"));

  cds->SetCommandText(QStringLiteral("select CodRegra, Programa, NomeRegra, ComandoSQL from RegraFormulario\n"
                                     "where CodRegra >= :Minimo order by CodRegra"));
  cds->Params().ParamByName(QStringLiteral("Minimo")).SetAsInteger(2);
  cds->Open();
  EXPECT_TRUE(cds->Active());
  EXPECT_EQ(cds->RecordCount(), 2);
  // Text, NULL text and the long memo reach the dataset's rows as they are.
  EXPECT_EQ(cds->FieldByName(QStringLiteral("Programa"))->AsString(), kPortuguese);
  EXPECT_TRUE(cds->FieldByName(QStringLiteral("NomeRegra"))->IsNull());
  EXPECT_FALSE(cds->FieldByName(QStringLiteral("ComandoSQL"))->IsNull());
  cds->Last();
  EXPECT_EQ(cds->FieldByName(QStringLiteral("ComandoSQL"))->AsString(), memo);
  EXPECT_FALSE(query->Active());  // the provider read every row and closed the query
  cds->Close();
  EXPECT_FALSE(cds->Active());
  EXPECT_EQ(cds->RecordCount(), 0);

  cds->SetCommandText(QStringLiteral("select * from TabelaQueNaoExiste"));
  EXPECT_TRUE(DatabaseErrorText([&] { cds->Open(); }).startsWith(db_->UnknownTableText()));
  EXPECT_FALSE(cds->Active());
  EXPECT_EQ(cds->RecordCount(), 0);
  EXPECT_FALSE(query->Active());

  cds->SetCommandText(QStringLiteral("delete from RegraFormulario where CodRegra = :Cod"));
  cds->Params().ParamByName(QStringLiteral("Cod")).SetAsInteger(3);
  cds->Execute();
  EXPECT_FALSE(cds->Active());
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(Count(C()), 2);
  // The dataset's Execute answers nothing, so the rows affected are not asked for; the query's
  // own callers still get them.
  EXPECT_TRUE(query->CountRowsAffected());
}

TEST_P(BackendContract, RowsAffectedAreAnsweredOnlyWhenAskedFor) {
  for (int cod : {1, 2, 3}) ASSERT_NO_FATAL_FAILURE(Insert(C(), cod, QStringLiteral("P")));
  TSQLQuery q;
  q.SetSQLConnection(&C());
  q.SetSQL(QStringLiteral("update RegraFormulario set NomeRegra = :Nome where CodRegra <= :Cod"));
  q.Params().ParamByName(QStringLiteral("Cod")).SetAsInteger(2);
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "in its own");
    if (inTransaction) C().StartTransaction();
    q.SetCountRowsAffected(false);
    q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("sem contagem"));
    EXPECT_EQ(q.ExecSQL(), -1);
    EXPECT_EQ(Scalar(C(), QStringLiteral("select count(*) from RegraFormulario where NomeRegra = 'sem contagem'")),
              QStringLiteral("2"));
    q.SetCountRowsAffected(true);
    q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("contada"));
    EXPECT_EQ(q.ExecSQL(), 2);
    if (inTransaction) C().Commit();
  }
}

TEST_P(BackendContract, NamedParametersOfEveryKindRoundTrip) {
  const QString memo = LongMemo();
  ASSERT_GT(memo.size(), 32 * 1024);
  TSQLQuery q;
  q.SetSQLConnection(&C());
  q.SetSQL(kInsert);
  const struct {
    int cod;
    QString programa;
    bool nullNome;
    QString comando;
  } rows[] = {{2147483647, kPortuguese, true, memo},
              {-2147483647 - 1, QStringLiteral("O'Brien: 'aspas' e \"aspas\""), false, QString()}};
  for (const auto& r : rows) {
    q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(r.cod);
    q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(r.programa);
    if (r.nullNome) q.Params().ParamByName(QStringLiteral("NomeRegra")).SetNull(TFieldType::ftString);
    else q.Params().ParamByName(QStringLiteral("NomeRegra")).SetAsString(QString());
    q.Params().ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(r.comando);
    q.Params().ParamByName(QStringLiteral("AcaoValidacao")).SetAsInteger(r.cod);
    EXPECT_EQ(q.ExecSQL(), 1);
  }

  q.SetSQL(QStringLiteral("select CodRegra, Programa, NomeRegra, ComandoSQL, AcaoValidacao, MensagemValidacao\n"
                          "from RegraFormulario where Programa = :Programa or CodRegra = :Cod order by CodRegra"));
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(kPortuguese);
  q.Params().ParamByName(QStringLiteral("Cod")).SetAsInteger(-2147483647 - 1);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(0), -2147483647 - 1);
  EXPECT_EQ(q.AsString(1), QStringLiteral("O'Brien: 'aspas' e \"aspas\""));
  EXPECT_FALSE(q.IsNull(2));  // an empty text is a value, not NULL
  EXPECT_EQ(q.AsString(2), QString());
  EXPECT_FALSE(q.IsNull(3));
  EXPECT_EQ(q.AsString(3), QString());
  EXPECT_TRUE(q.IsNull(5));
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(0), 2147483647);
  EXPECT_EQ(q.AsString(1), kPortuguese);
  EXPECT_TRUE(q.IsNull(2));
  EXPECT_EQ(q.AsString(2), QString());
  EXPECT_EQ(q.AsString(3), memo);
  EXPECT_EQ(q.AsLargeInt(4), 2147483647);
  q.Next();
  EXPECT_TRUE(q.Eof());

  // The database holds the characters themselves: a literal of the statement text finds them.
  EXPECT_EQ(Scalar(C(), QStringLiteral("select count(*) from RegraFormulario where Programa = '%1'").arg(kPortuguese)),
            QStringLiteral("1"));
}

TEST_P(BackendContract, CommitAndRollbackDecideWhatOthersSee) {
  auto other = db_->NewConnection();
  other->Open();
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 1, QStringLiteral("P")));
  EXPECT_FALSE(C().InTransaction());
  EXPECT_EQ(Count(*other), 1);  // a statement outside a transaction is committed at once

  C().StartTransaction();
  EXPECT_TRUE(C().InTransaction());
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 2, QStringLiteral("P")));
  EXPECT_EQ(Count(C()), 2);
  EXPECT_EQ(Count(*other), 1);
  C().Rollback();
  EXPECT_FALSE(C().InTransaction());
  EXPECT_EQ(Count(C()), 1);

  C().StartTransaction();
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 3, QStringLiteral("P")));
  EXPECT_EQ(Count(*other), 1);
  C().Commit();
  EXPECT_FALSE(C().InTransaction());
  EXPECT_EQ(Count(*other), 2);
}

// A read-only transaction reads; the server refuses a write in it where it knows the mode (the
// SQLite ODBC driver takes the mode as a hint and writes, which the rollback undoes). The
// connection's next transaction writes again: the access was given back.
TEST_P(BackendContract, AReadOnlyTransactionReadsAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 1, QStringLiteral("P")));
  C().StartTransaction(driver::TTransactionAccess::taReadOnly);
  EXPECT_TRUE(C().InTransaction());
  EXPECT_EQ(Count(C()), 1);
  if (db_->Firebird()) {
    EXPECT_TRUE(DatabaseErrorText([&] { Exec(C(), QStringLiteral("delete from RegraFormulario")); })
                    .contains(QStringLiteral("attempted update during read-only transaction")));
    EXPECT_TRUE(C().InTransaction());
  }
  C().Rollback();
  EXPECT_FALSE(C().InTransaction());
  EXPECT_EQ(Count(C()), 1);

  C().StartTransaction();
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 2, QStringLiteral("P")));
  C().Commit();
  EXPECT_EQ(Count(C()), 2);
  // A statement outside a transaction writes too.
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 3, QStringLiteral("P")));
  EXPECT_EQ(Count(C()), 3);
}

TEST_P(BackendContract, PreparedStatementsAreReusedWithinATransactionAndGoWithIt) {
  const QString insert = QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro) "
                                        "values (:CodRegra, :Nome, :Dados)");
  const QString update = QStringLiteral("update RegraFormularioParametro set DadosParametro = :Dados "
                                        "where CodRegra = :CodRegra and NomeParametro = :Nome");
  auto lookup = [](int cod) {
    return QStringLiteral("select DadosParametro from RegraFormularioParametro where CodRegra = %1").arg(cod);
  };
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    TSQLQuery q;
    q.SetSQLConnection(&C());
    C().StartTransaction();
    for (int i = 1; i <= 12; ++i) {
      q.SetSQL(lookup(i));
      q.Open();
      EXPECT_TRUE(q.Eof()) << i;
      q.Close();
      q.SetSQL(insert);
      q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(i);
      q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("n"));
      q.Params().ParamByName(QStringLiteral("Dados")).SetAsMemo(QStringLiteral("d%1").arg(i));
      EXPECT_EQ(q.ExecSQL(), 1);
      q.SetSQL(update);
      q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(i - 1);
      q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("n"));
      q.Params().ParamByName(QStringLiteral("Dados")).SetAsMemo(QStringLiteral("m%1").arg(i - 1));
      EXPECT_EQ(q.ExecSQL(), i > 1 ? 1 : 0);
      q.SetSQL(lookup(i - 1));
      q.Open();
      EXPECT_EQ(q.Eof() ? QStringLiteral("<none>") : q.AsString(0),
                i > 1 ? QStringLiteral("m%1").arg(i - 1) : QStringLiteral("<none>"));
      q.Close();
    }
    // The query's last text is on another table, so only kept statements could hold the first.
    q.SetSQL(QStringLiteral("select count(*) from RegraFormulario"));
    q.Open();
    q.Close();
    if (commit) C().Commit();
    else C().Rollback();
    EXPECT_EQ(Scalar(C(), QStringLiteral("select count(*) from RegraFormularioParametro")),
              commit ? QStringLiteral("12") : QStringLiteral("0"));
    if (commit) {
      // No statement kept for the ended transaction holds the table.
      EXPECT_EQ(Exec(C(), QStringLiteral("delete from RegraFormularioParametro")), 12);
      EXPECT_NO_THROW(Exec(C(), QStringLiteral("drop table RegraFormularioParametro")));
      EXPECT_NO_THROW(Exec(C(), QStringLiteral("create table RegraFormularioParametro (CodRegra integer not null, "
                                               "NomeParametro varchar(100) not null, DadosParametro %1, "
                                               "StatusTransacao integer, primary key (CodRegra, NomeParametro))")
                                    .arg(db_->Firebird() ? QStringLiteral("blob sub_type text")
                                                         : QStringLiteral("text"))));
    }
  }
}

// A look-up that differs from the last only in the text it compares: on Firebird, inside a
// transaction, the compared text goes as a parameter of one statement prepared once. Whatever
// runs it, each look-up answers what its own text says, also where the text cannot be such a
// parameter (longer than the column, a column that is no text), and with two results open at once.
TEST_P(BackendContract, LookUpsByComparedTextAnswerWhatTheirTextSays) {
  const QString name = QStringLiteral("Ação d'água");
  Exec(C(), QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro) values (1, 'b')"));
  Exec(C(), QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro) values (1, 'Ação d''água')"));
  auto lookup = [](const QString& where) {
    return QStringLiteral("Select NomeParametro From RegraFormularioParametro\n Where %1").arg(where);
  };
  const struct {
    QString where;
    QString answer;
  } cases[] = {
      {QStringLiteral("CodRegra = 1\n   and NomeParametro = 'b'"), QStringLiteral("b")},
      {QStringLiteral("CodRegra = 1\n   and NomeParametro = 'c'"), QStringLiteral("<none>")},
      {QStringLiteral("CodRegra = 1\n   and NomeParametro = 'Ação d''água'"), name},
      {QStringLiteral("CodRegra = 2\n   and NomeParametro = 'b'"), QStringLiteral("<none>")},
      {QStringLiteral("CodRegra = 1\n   and NomeParametro = '%1'").arg(QString(101, QLatin1Char('b'))),
       QStringLiteral("<none>")},
      {QStringLiteral("NomeParametro = 'b' and CodRegra = '1'"), QStringLiteral("b")},
      {QStringLiteral("CodRegra = 1\n   and NomeParametro = 'b'"), QStringLiteral("b")},
  };
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "each in its own");
    if (inTransaction) C().StartTransaction();
    for (const auto& c : cases) EXPECT_EQ(Scalar(C(), lookup(c.where)), c.answer) << c.where.toStdString();

    TSQLQuery first, second;
    first.SetSQLConnection(&C());
    second.SetSQLConnection(&C());
    first.SetSQL(lookup(QStringLiteral("CodRegra = 1 and NomeParametro = 'b'")));
    second.SetSQL(lookup(QStringLiteral("CodRegra = 1 and NomeParametro = 'Ação d''água'")));
    first.Open();
    second.Open();
    ASSERT_FALSE(first.Eof());
    ASSERT_FALSE(second.Eof());
    EXPECT_EQ(first.AsString(0), QStringLiteral("b"));
    EXPECT_EQ(second.AsString(0), name);
    first.Close();
    second.Close();
    if (inTransaction) C().Commit();
  }
  // Nothing prepared for the ended transaction holds the table.
  EXPECT_NO_THROW(Exec(C(), QStringLiteral("drop table RegraFormularioParametro")));
}

TEST_P(BackendContract, AClosedConnectionTakesTheKeptStatementsWithIt) {
  TSQLQuery q;
  q.SetSQLConnection(&C());
  C().StartTransaction();
  q.SetSQL(kInsert);
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 1, QStringLiteral("a")));
  q.SetSQL(QStringLiteral("select Programa from RegraFormulario where CodRegra = 1"));
  q.Open();
  C().Close();  // the transaction goes with the connection
  EXPECT_FALSE(q.Active());
  C().Open();
  q.Open();  // prepared anew on the new connection
  EXPECT_TRUE(q.Eof());
  ASSERT_NO_FATAL_FAILURE(Insert(C(), 2, QStringLiteral("b")));
  EXPECT_EQ(Count(C()), 1);
}

TEST_P(BackendContract, ErrorsCarryTheServerMessageAndNeverThePassword) {
  const QString password = db_->Password();
  ASSERT_GE(password.size(), 4);
  // A statement whose error echoes the password: the message is the server's, masked.
  const QString text = DatabaseErrorText([&] { Scalar(C(), QStringLiteral("select * from \"%1\"").arg(password)); });
  EXPECT_TRUE(text.startsWith(db_->UnknownTableText())) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("****"))) << text.toStdString();
  EXPECT_FALSE(text.contains(password));

  // Opening a database that is not there: the client's message, without the password.
  auto missing = db_->NewConnection();
  QStringList& lines = missing->Params();
  for (QString& line : lines)
    if (line.startsWith(QStringLiteral("DataBase="))) line.replace(QStringLiteral("/regras"), QStringLiteral("/nada/regras"));
  lines.replaceInStrings(QStringLiteral("/contrato"), QStringLiteral("/nada/contrato"));
  const QString open = DatabaseErrorText([&] { missing->Open(); });
  EXPECT_FALSE(open.isEmpty());
  EXPECT_FALSE(open.contains(password)) << open.toStdString();
  EXPECT_FALSE(missing->Connected());
  RecordProperty("open_error", open.toStdString());
}

// Firebird's back ends only: ODBC takes the password inside its connection string, which has no
// such limit.
class FirebirdConnectionBlock : public BackendContract {};

TEST_P(FirebirdConnectionBlock, APasswordTooLongForTheConnectionBlockIsRefused) {
  // Firebird's connection block holds about a megabyte. A value past that must stop the attach,
  // not leave the block without its line: the embedded engine would then attach with no password.
  const QString password = QStringLiteral("Senha").repeated(250000);
  auto c = db_->NewConnection();
  c->Params().replaceInStrings(QRegularExpression(QStringLiteral("^Password=.*$")), QStringLiteral("Password=") + password);
  const QString text = DatabaseErrorText([&] { c->Open(); });
  EXPECT_EQ(text, QStringLiteral("Clumplet buffer size limit reached"));
  EXPECT_FALSE(c->Connected());
}

TEST_P(BackendContract, TextTheCodePageCannotHoldIsRefusedNamingTheCharacter) {
  TSQLQuery q;
  q.SetSQLConnection(&C());
  q.SetSQL(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro)"
                          " values (1, :Nome, :Dados)"));
  q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("Neve"));
  q.Params().ParamByName(QStringLiteral("Dados")).SetAsMemo(QStringLiteral("Boneco ☃ de neve"));
  EXPECT_EQ(DatabaseErrorText([&] { q.ExecSQL(); }),
            QStringLiteral("Parâmetro 'Dados': O caractere '☃' (U+2603) não pode ser gravado no conjunto de caracteres WIN1252"));
  q.SetSQL(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro) values (2, 'Ω')"));
  EXPECT_EQ(DatabaseErrorText([&] { q.ExecSQL(); }),
            QStringLiteral("O caractere 'Ω' (U+03A9) não pode ser gravado no conjunto de caracteres WIN1252"));
  q.SetSQL(QStringLiteral("select 'Ω' from RegraFormulario"));
  EXPECT_TRUE(DatabaseErrorText([&] { q.Open(); }).contains(QStringLiteral("'Ω' (U+03A9)")));
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(Scalar(C(), QStringLiteral("select count(*) from RegraFormularioParametro")), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendContract, kBackends, RowName);
INSTANTIATE_TEST_SUITE_P(Backends, FirebirdConnectionBlock,
                         testing::Values(Backend::FirebirdEmbedded, Backend::FirebirdServer), RowName);

// ---- A memo a statement returns, outside and inside an explicit transaction ----

enum class MemoForm { Select, UpdateReturning, Procedure };

struct MemoCase {
  Backend backend;
  MemoForm form;
  bool explicitTransaction;
};

std::string MemoRowName(const testing::TestParamInfo<MemoCase>& info) {
  const char* form = info.param.form == MemoForm::Select            ? "Select"
                     : info.param.form == MemoForm::UpdateReturning ? "UpdateReturning"
                                                                    : "Procedure";
  return drivertest::BackendName(info.param.backend) + "_" + form + (info.param.explicitTransaction ? "_InTransaction" : "_Alone");
}

class BackendMemoResult : public testing::TestWithParam<MemoCase> {
 protected:
  static void TearDownTestSuite() { drivertest::StopSharedServer(); }
};

// A procedure that answers one row without a cursor; the concatenation makes a blob that lives only
// as long as the transaction of the call.
const QStringList kMemoProcedure = {QStringLiteral(
    "create procedure MemoDaRegra (Cod integer) returns (Texto blob sub_type text) as\n"
    "begin\n"
    "  Texto = (select ComandoSQL || '' from RegraFormulario where CodRegra = :Cod);\n"
    "end")};

// The statement of each form that answers the stored memo of rule :Cod.
QString MemoStatement(MemoForm form) {
  switch (form) {
    case MemoForm::Select: return QStringLiteral("select ComandoSQL from RegraFormulario where CodRegra = :Cod");
    case MemoForm::UpdateReturning:
      return QStringLiteral("update RegraFormulario set Programa = Programa where CodRegra = :Cod returning ComandoSQL");
    case MemoForm::Procedure: return QStringLiteral("execute procedure MemoDaRegra :Cod");
  }
  return QString();
}

TEST_P(BackendMemoResult, TheWholeMemoIsReadAfterTheStatementRan) {
  const MemoCase k = GetParam();
  auto db = drivertest::TestDatabase::Create(k.backend, kMemoProcedure);
  const QString memo = LongMemo();
  ASSERT_NO_FATAL_FAILURE(Insert(db->Connection(), 1, QStringLiteral("P"), memo));

  if (k.explicitTransaction) db->Connection().StartTransaction();
  TSQLQuery q;
  q.SetSQLConnection(&db->Connection());
  q.SetSQL(MemoStatement(k.form));
  q.Params().ParamByName(QStringLiteral("Cod")).SetAsInteger(1);
  q.Open();
  ASSERT_FALSE(q.Eof());
  // Outside a transaction a single-row statement has committed by now: what it returned is still
  // readable, as text and as bytes, and again.
  EXPECT_EQ(q.AsString(0), memo);
  EXPECT_EQ(q.AsBytes(0).size(), memo.size());
  EXPECT_EQ(q.AsString(0), memo);
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();
  EXPECT_EQ(db->Connection().InTransaction(), k.explicitTransaction);
  if (k.explicitTransaction) db->Connection().Commit();
}

std::vector<MemoCase> MemoCases() {
  std::vector<MemoCase> cases;
  for (Backend b : {Backend::FirebirdEmbedded, Backend::FirebirdServer, Backend::OdbcSqlite})
    for (MemoForm f : {MemoForm::Select, MemoForm::UpdateReturning, MemoForm::Procedure}) {
      // The SQLite ODBC driver answers no rows for RETURNING (SQL Server writes it as OUTPUT), and
      // SQLite has no procedures: there a memo a statement answers comes from a select.
      if (b == Backend::OdbcSqlite && f != MemoForm::Select) continue;
      for (bool t : {false, true}) cases.push_back({b, f, t});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendMemoResult, testing::ValuesIn(MemoCases()), MemoRowName);

// ---- SQL Server through FreeTDS where no server answers ----

// A loopback socket: listening (the kernel completes the handshake) but nobody ever answers; or,
// once refused, nobody listening at all.
class LoopbackPort {
 public:
  LoopbackPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      ADD_FAILURE() << "no loopback port";
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackPort() { Refuse(); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  int Port() const { return port_; }
  // Stops listening: the port refuses from now on.
  void Refuse() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct UnreachableCase {
  const char* name;
  bool silent;
  const char* driverLine;
};

class SqlServerUnreachable : public testing::TestWithParam<UnreachableCase> {};

TEST_P(SqlServerUnreachable, FailsWithinTheLoginTimeoutWithTheDriversWords) {
  const UnreachableCase& k = GetParam();
  const QString password = QStringLiteral("S3nh4;Secreta");
  LoopbackPort port;
  if (!k.silent) port.Refuse();
  TSQLConnection c;
  testsupport::ConfigureSqlServer(c, QStringLiteral("127.0.0.1,%1").arg(port.Port()), QStringLiteral("Empresa"), password);
  c.Params().replaceInStrings(QStringLiteral("Connection Timeout=15"), QStringLiteral("Connection Timeout=2"));
  QElapsedTimer timer;
  timer.start();
  const testsupport::CaughtDatabaseError caught = testsupport::DatabaseErrorOf([&] { c.Open(); });
  const qint64 elapsed = timer.elapsed();
  const QString& text = caught.message;
  EXPECT_EQ(caught.fault, sysutils::TDatabaseFault::ConnectionLost);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Communication link failure\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromLatin1(k.driverLine))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source (SQLSTATE 08001)")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(password));
  EXPECT_FALSE(c.Connected());
  // Bounded by the login timeout (2 s), not by the driver's own wait of minutes; the bound is
  // loose because the machine may be busy.
  EXPECT_LT(elapsed, 30000);
}

INSTANTIATE_TEST_SUITE_P(
    FreeTds, SqlServerUnreachable,
    testing::Values(
        UnreachableCase{"Refused", false,
                        "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist (SQLSTATE 08S01)"},
        UnreachableCase{"Silent", true, "[FreeTDS][SQL Server]Timeout expired (SQLSTATE HYT00)"}),
    [](const testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

}  // namespace
