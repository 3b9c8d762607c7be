// The reading of a rule's command in the language of its server: the :Nome references outside
// literals, quoted names and comments, fixed fields, statements (SQL Server's batches without ";"
// among them) and their first words, what a prepare cannot vouch for, and the text prepared on the
// server.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/driver/SqlExpr.h"
#include "rules/ScannerComando.h"

namespace {

using driver::SqlLanguage;
using rules::AnalisarComando;
using rules::TComandoAnalisado;

// Each case names its language because the same characters read differently: in Vetor[:I] Firebird
// sees a reference inside an index, while SQL Server takes [a:b; c] as one quoted name.
constexpr SqlLanguage kFirebird = SqlLanguage::Firebird;
constexpr SqlLanguage kSqlServer = SqlLanguage::TransactSql;

struct CasoScanner {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters, digits or underscores, as GoogleTest requires.
  const char* nome;
  SqlLanguage linguagem;
  // UTF-8 text, turned into a QString before the scan. Positions therefore count QString
  // characters, not bytes: the ç and ã of Ação take one place each.
  const char* comando;
  // References as written ("Nome" or "@Campo"), in order.
  QStringList referencias;
  // Empty statements do not count: "; Select :A From T" gives 1, and a command of comments alone
  // gives 0.
  int instrucoes;
  // Expected in upper case however the command writes it, and empty when the command begins with a
  // parenthesis or has no statement at all.
  const char* primeiraPalavra;
};

// GoogleTest finds this by the type of its argument and prints the name of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const CasoScanner& c, std::ostream* os) { *os << c.nome; }

class Scanner : public testing::TestWithParam<CasoScanner> {};

// Checks one command in three ways: against the expected row, against the command's own text at
// each reported place, and against driver::FindParams, which must agree with the scanner on where
// the references are.
TEST_P(Scanner, FindsReferencesAndStatements) {
  const CasoScanner& c = GetParam();
  const QString comando = QString::fromUtf8(c.comando);
  const TComandoAnalisado a = AnalisarComando(comando, c.linguagem);
  QStringList achadas;
  for (const auto& r : a.referencias) {
    // The name comes without its "@", which only campoFixo tells, so it is put back here. For
    // :@Empresa the list gets "@Empresa", and the length reported must be 9, colon and "@"
    // included.
    achadas << (r.campoFixo ? QStringLiteral("@") : QString()) + r.nome;
    // The reference is where it says it is.
    EXPECT_EQ(comando.mid(r.posicao, r.tamanho), QStringLiteral(":") + achadas.back());
  }
  // Order, letter case and repetition all count: "Select :A, :a, :A" must give three entries, not
  // one.
  EXPECT_EQ(achadas, c.referencias);
  EXPECT_EQ(a.instrucoes, c.instrucoes);
  EXPECT_EQ(a.primeiraPalavra, QString::fromUtf8(c.primeiraPalavra));

  // The prepared text keeps every position; the driver finds no name left in it, and exactly the
  // same references as the scanner in the command.
  ASSERT_EQ(a.textoPosicional.size(), comando.size());
  // A name left in the prepared text would be taken by the driver as a parameter of its own, so
  // none may remain.
  EXPECT_TRUE(driver::FindParams(a.textoPosicional, c.linguagem).empty());
  const auto doDriver = driver::FindParams(comando, c.linguagem);
  // Must stop the test on a mismatch, since the loop below uses the driver's count to index the
  // scanner's list.
  ASSERT_EQ(doDriver.size(), a.referencias.size());
  for (size_t i = 0; i < doDriver.size(); ++i) EXPECT_EQ(doDriver[i].position, a.referencias[i].posicao);
}

// Most rows set a trap next to a real reference, so that a scan which leaves a literal or comment
// too early or too late gives a wrong list. An unclosed literal or comment runs to the end of the
// text and hides the :X in it. A colon followed by a blank, or a double one as in a::int, starts
// no reference. The semicolons inside an execute block belong to the block, which stays one
// statement.
const CasoScanner kCasos[] = {
    {"Simples", kFirebird, "Select 1 From Cliente Where CodCliente = :CodCliente", {"CodCliente"}, 1, "SELECT"},
    {"CampoFixo", kFirebird, "Select Limite From Cliente Where Empresa = :@Empresa and Cod = :Cod", {"@Empresa", "Cod"},
     1, "SELECT"},
    {"RepetidoConta", kFirebird, "Select :A, :a, :A From T", {"A", "a", "A"}, 1, "SELECT"},
    {"LiteralComDoisPontos", kFirebird, "Select '12:30', 'x '':y' From T Where H = :Hora", {"Hora"}, 1, "SELECT"},
    {"IdentificadorEntreAspas", kFirebird, "Select \"a:b\" From T Where X = :X", {"X"}, 1, "SELECT"},
    {"ComentarioDeLinha", kFirebird, "Select 1 -- :Nao; e mais\nFrom T Where X = :Sim", {"Sim"}, 1, "SELECT"},
    {"ComentarioDeBloco", kFirebird, "/* :Nao; */ Update T Set A = :A /* ; :Nem */", {"A"}, 1, "UPDATE"},
    {"DoisPontosDuplos", kFirebird, "Select a::int, ::b From T Where X = :X", {"X"}, 1, "SELECT"},
    {"DoisPontosSozinhos", kFirebird, "Select ': ' , x : y From T", {}, 1, "SELECT"},
    {"NomeComCifraoEArroba", kFirebird, "Select 1 From T Where a = :a$b and c = :c@d", {"a$b", "c@d"}, 1, "SELECT"},
    {"Acentos", kFirebird, "Select 1 From T Where Ação = :Ação", {"Ação"}, 1, "SELECT"},
    {"PontoEVirgulaFinal", kFirebird, "Delete From T Where X = :X;  -- fim", {"X"}, 1, "DELETE"},
    {"DuasInstrucoes", kFirebird, "Delete From T; Delete From U Where X = :X", {"X"}, 2, "DELETE"},
    {"PontoEVirgulaNoLiteral", kFirebird, "Select ';' From T Where X = ':Y;'", {}, 1, "SELECT"},
    {"ExecuteBlock", kFirebird, "execute block as begin delete from t where x = 1; delete from u; end", {}, 1,
     "EXECUTE"},
    {"LiteralAberto", kFirebird, "Select 'sem fim :X", {}, 1, "SELECT"},
    {"ComentarioAberto", kFirebird, "Select 1 /* :X", {}, 1, "SELECT"},
    {"SoComentario", kFirebird, "-- nada\n/* nada */", {}, 0, ""},
    {"ComecaPorParenteses", kFirebird, "(Select :A From T)", {"A"}, 1, ""},
    {"PontoEVirgulaAntes", kFirebird, "; Select :A From T", {"A"}, 1, "SELECT"},
    {"Estrutura", kFirebird, "  create table X (a int)", {}, 1, "CREATE"},
    // Firebird's q'...' literals: their quotes, colons and semicolons are text.
    {"LiteralQ", kFirebird, "select 1 from Cliente where Nome = q'{it's; :x}' and Cod = :CodCliente", {"CodCliente"}, 1,
     "SELECT"},
    {"LiteralQComAspasDobradas", kFirebird, "select 1 from Cliente where Nome = q'{it''s}' and Cod = :CodCliente",
     {"CodCliente"}, 1, "SELECT"},
    {"LiteralQOutroDelimitador", kFirebird, "select Q'!a;'b!' , :C from T", {"C"}, 1, "SELECT"},
    {"ColcheteNoFirebird", kFirebird, "select Vetor[:I] from T", {"I"}, 1, "SELECT"},
    // SQL Server's [names] (with ]] inside), N'...' literals and nested comments.
    {"Colchetes", kSqlServer, "select [a:b; c], [x]]:y] from T where C = :C", {"C"}, 1, "SELECT"},
    {"LiteralNacional", kSqlServer, "select N'it''s :x' from T where A = :A", {"A"}, 1, "SELECT"},
    {"ComentarioAninhado", kSqlServer, "select 1 /* a /* b; */ :x */ from T where A = :A", {"A"}, 1, "SELECT"},
    {"QNoSqlServer", kSqlServer, "select q'a', :P, 'a' from T", {"P"}, 1, "SELECT"},
};

// The generator turns nome into the suffix of each test, so a single command can be run by a
// filter on its name.
INSTANTIATE_TEST_SUITE_P(Comandos, Scanner, testing::ValuesIn(kCasos),
                         [](const testing::TestParamInfo<CasoScanner>& i) { return std::string(i.param.nome); });

// SQL Server needs no ";" between statements: each statement its grammar begins counts, and where
// the second one begins is told.
struct CasoLote {
  const char* nome;
  SqlLanguage linguagem;
  const char* comando;
  // Statements held by another are not counted: a begin ... end block is one whatever it contains,
  // and so is an if with its else.
  int instrucoes;
  const char* segunda;  // the text the second statement begins with, or nullptr
};

void PrintTo(const CasoLote& c, std::ostream* os) { *os << c.nome; }

class Lote : public testing::TestWithParam<CasoLote> {};

// Checks the count together with the place of the second statement, since a right count could
// still hide a wrong cut.
TEST_P(Lote, CountsStatementsByTheGrammarOfTheServer) {
  const CasoLote& c = GetParam();
  const QString comando = QString::fromUtf8(c.comando);
  const TComandoAnalisado a = AnalisarComando(comando, c.linguagem);
  EXPECT_EQ(a.instrucoes, c.instrucoes);
  if (c.segunda == nullptr) {
    // With fewer than two statements there is no second place, and -1 says so.
    EXPECT_EQ(a.posicaoSegundaInstrucao, -1);
  } else {
    // Needed before the cut below: given -1, mid would start from the beginning of the command and
    // the comparison would mislead.
    ASSERT_GE(a.posicaoSegundaInstrucao, 0);
    // Only the beginning is compared. strlen counts bytes and left counts characters, so segunda
    // has to stay plain ASCII for the two to match.
    EXPECT_EQ(comando.mid(a.posicaoSegundaInstrucao).left(static_cast<qsizetype>(std::strlen(c.segunda))),
              QString::fromUtf8(c.segunda));
  }
}

// The rows come in near pairs, where one word can begin a statement or continue one. A select
// after "insert into t" feeds the insert, but after "values (1)" it is a second statement. Merge
// begins one after an update, yet in "inner merge join" it is a hint. In "select a from t select b
// from u" the second statement begins at 16, and in "begin update t set a = 1 end select 1" at 29,
// after the end that closes the block.
const CasoLote kLotes[] = {
    {"UpdateDelete", kSqlServer, "update Cliente set Nome = 'x' where Cod = 1 delete from LogPedido", 2, "delete"},
    {"SelectSelect", kSqlServer, "select a from t select b from u", 2, "select b"},
    {"SetESelect", kSqlServer, "set nocount on select 1", 2, "select"},
    {"PontoEVirgula", kSqlServer, "delete from t; delete from u;", 2, "delete from u"},
    {"InsertValuesSelect", kSqlServer, "insert into t (a) values (1) select 2", 2, "select 2"},
    {"InsertSelect", kSqlServer, "insert into LogPedido (CodPedido) select CodPedido from Pedido where Total > 0", 1,
     nullptr},
    {"InsertSelectUnion", kSqlServer, "insert into t select a from u union all select a from v", 1, nullptr},
    {"InsertExec", kSqlServer, "insert into t (a) exec dbo.Calcula @x = 1", 1, nullptr},
    {"Cte", kSqlServer, "with c as (select a from t), d as (select a from c) select * from d", 1, nullptr},
    {"CteUpdate", kSqlServer, "with c as (select a from t) update c set a = 1 where a = 2", 1, nullptr},
    {"UpdateSetFromWhere", kSqlServer, "update t set a = u.b from t join u on u.id = t.id where t.c = 1", 1, nullptr},
    {"DeleteFromJoin", kSqlServer, "delete t from t inner join u on u.id = t.id", 1, nullptr},
    {"Subconsultas", kSqlServer, "select a, (select max(b) from u) from t where c in (select c from v) and exists "
     "(select 1 from w)", 1, nullptr},
    {"Merge", kSqlServer, "merge into t using s on t.a = s.a when matched then update set b = s.b when not matched "
     "then insert (a, b) values (s.a, s.b) when not matched by source then delete;", 1, nullptr},
    {"MergeDepoisDeUpdate", kSqlServer,
     "update t set a = 1 merge into t using s on t.a = s.a when matched then delete;", 2, "merge"},
    {"DicaDeJuncao", kSqlServer, "select 1 from t inner merge join u on u.a = t.a", 1, nullptr},
    {"BeginEnd", kSqlServer, "begin update t set a = 1; delete from u end", 1, nullptr},
    {"BeginEndESelect", kSqlServer, "begin update t set a = 1 end select 1", 2, "select 1"},
    {"IfElse", kSqlServer, "if exists (select 1 from t) select 1 else select 2", 1, nullptr},
    {"IfElseComPontoEVirgula", kSqlServer, "if @a = 1 select 1; else select 2;", 1, nullptr},
    {"IfEDepois", kSqlServer, "if @a = 1 update t set a = 1 delete from u", 2, "delete"},
    {"IfBeginElseIf", kSqlServer, "if @a = 1 begin select 1 end else if @a = 2 select 2 else select 3", 1, nullptr},
    {"IfUpdateDeGatilho", kSqlServer, "if update(a) select 1", 1, nullptr},
    {"While", kSqlServer, "while @i < 10 begin set @i = @i + 1 end", 1, nullptr},
    {"TryCatch", kSqlServer, "begin try delete from t end try begin catch select error_message() end catch", 1,
     nullptr},
    {"CaseEnd", kSqlServer, "begin select case when a = 1 then 'x' else 'y' end from t end", 1, nullptr},
    {"Cursor", kSqlServer, "declare c cursor for select a from t for update of a", 1, nullptr},
    {"OffsetFetch", kSqlServer, "select a from t order by a offset 0 rows fetch next 5 rows only", 1, nullptr},
    {"PalavrasEmLiteraisENomes", kSqlServer, "select 'delete', [update], \"select\", t.[insert] from t -- delete\n"
     "/* insert */", 1, nullptr},
    {"ComecaPorParenteses", kSqlServer, "(select 1) union (select 2)", 1, nullptr},
    // Firebird refuses two statements without ";" itself: it gets them as one and says so.
    {"FirebirdSoPontoEVirgula", kFirebird, "update Cliente set Nome = 'x' where Cod = 1 delete from LogPedido", 1,
     nullptr},
    {"FirebirdExecuteBlock", kFirebird, "execute block as begin update t set a = 1; delete from u; end", 1, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Lotes, Lote, testing::ValuesIn(kLotes),
                         [](const testing::TestParamInfo<CasoLote>& i) { return std::string(i.param.nome); });

// What a prepare cannot vouch for: a statement that controls the transaction, and SQL run from a
// text. Words in literals, comments and names are none of them.
struct CasoNaoVerificavel {
  const char* nome;
  SqlLanguage linguagem;
  const char* comando;
  // Expected in upper case and without what follows the keywords: "Commit Retain" is reported as
  // COMMIT, and "rollback to savepoint a" as ROLLBACK.
  const char* controle;  // the words reported, or "" for none
  // Looked up with indexOf, which takes the first occurrence and minds letter case. The text must
  // be written as in the command and must not appear earlier in it; nullptr goes with an empty
  // controle.
  const char* ondeControle;
  const char* ondeDinamico;  // the text where dynamic SQL begins, or nullptr
};

void PrintTo(const CasoNaoVerificavel& c, std::ostream* os) { *os << c.nome; }

class NaoVerificavel : public testing::TestWithParam<CasoNaoVerificavel> {};

// The two findings are independent, so both are checked for each command, and -1 stands for
// nothing found.
TEST_P(NaoVerificavel, FindsTransactionControlAndDynamicSql) {
  const CasoNaoVerificavel& c = GetParam();
  const QString comando = QString::fromUtf8(c.comando);
  const TComandoAnalisado a = AnalisarComando(comando, c.linguagem);
  EXPECT_EQ(a.controleTransacao, QString::fromUtf8(c.controle));
  // The empty controle is tested first because ondeControle is nullptr in those rows and must not
  // be used.
  EXPECT_EQ(a.posicaoControleTransacao,
            *c.controle == 0 ? -1 : static_cast<int>(comando.indexOf(QString::fromUtf8(c.ondeControle))));
  EXPECT_EQ(a.posicaoSqlDinamico,
            c.ondeDinamico == nullptr ? -1 : static_cast<int>(comando.indexOf(QString::fromUtf8(c.ondeDinamico))));
}

// A control word counts where a statement begins, even inside a block or after an if: in "if
// @@trancount > 0 rollback" it is found at 19, while "update t set transaction = 1" has only a
// column of that name. Begin needs tran, transaction or distributed after it, otherwise it opens a
// block. When a command has several, the first is reported, as in "begin tran ... commit". For
// dynamic SQL the place is the exec before a parenthesis, but the procedure's name for
// sp_executesql.
const CasoNaoVerificavel kNaoVerificaveis[] = {
    {"Commit", kFirebird, "commit", "COMMIT", "commit", nullptr},
    {"CommitRetain", kFirebird, "  Commit Retain", "COMMIT", "Commit", nullptr},
    {"Rollback", kFirebird, "rollback to savepoint a", "ROLLBACK", "rollback", nullptr},
    {"Savepoint", kFirebird, "savepoint a", "SAVEPOINT", "savepoint", nullptr},
    {"ReleaseSavepoint", kFirebird, "release savepoint a only", "RELEASE SAVEPOINT", "release", nullptr},
    {"SetTransaction", kFirebird, "set transaction read only", "SET TRANSACTION", "set", nullptr},
    {"DepoisDeOutraInstrucao", kFirebird, "update t set a = 1; commit", "COMMIT", "commit", nullptr},
    {"ColunaTransaction", kFirebird, "update t set transaction = 1", "", nullptr, nullptr},
    {"ExecuteStatement", kFirebird, "execute block as begin execute statement 'delete from t'; end", "", nullptr,
     "execute statement"},
    {"ExecuteProcedure", kFirebird, "execute procedure Calcula(:A)", "", nullptr, nullptr},
    {"PalavrasCitadas", kFirebird, "select 'commit', \"ROLLBACK\" from t -- commit\n/* execute statement 'x' */",
     "", nullptr, nullptr},
    {"PalavrasEmNomes", kFirebird, "select commit_data, t.savepoint, execute_statement from t", "", nullptr, nullptr},
    {"BeginTran", kSqlServer, "begin tran update t set a = 1 commit", "BEGIN TRAN", "begin", nullptr},
    {"BeginTransaction", kSqlServer, "BEGIN TRANSACTION", "BEGIN TRANSACTION", "BEGIN", nullptr},
    {"BeginDistributed", kSqlServer, "begin distributed transaction", "BEGIN DISTRIBUTED TRANSACTION", "begin",
     nullptr},
    {"CommitTran", kSqlServer, "update t set a = 1; commit tran", "COMMIT TRAN", "commit", nullptr},
    {"RollbackNoIf", kSqlServer, "if @@trancount > 0 rollback", "ROLLBACK", "rollback", nullptr},
    {"SaveTransaction", kSqlServer, "save transaction ponto", "SAVE TRANSACTION", "save", nullptr},
    {"SetTransactionIsolation", kSqlServer, "set transaction isolation level serializable", "SET TRANSACTION", "set",
     nullptr},
    {"DentroDeBloco", kSqlServer, "begin try delete from t end try begin catch rollback end catch", "ROLLBACK",
     "rollback", nullptr},
    {"BeginBloco", kSqlServer, "begin select 1 end", "", nullptr, nullptr},
    {"SavepointNomeNoSqlServer", kSqlServer, "select savepoint from t", "", nullptr, nullptr},
    {"ExecParenteses", kSqlServer, "exec ('delete from t')", "", nullptr, "exec"},
    {"ExecuteVariavel", kSqlServer, "declare @s nvarchar(100) = N'select 1'; execute(@s)", "", nullptr, "execute("},
    {"SpExecuteSql", kSqlServer, "exec sp_executesql N'select :x', N'@x int', @x = 1", "", nullptr, "sp_executesql"},
    {"SpExecuteSqlQualificado", kSqlServer, "exec @r = sys.[sp_executesql] @s", "", nullptr, "[sp_executesql]"},
    {"ExecProcedimento", kSqlServer, "exec dbo.Calcula @a = 1", "", nullptr, nullptr},
    {"InsertExecParenteses", kSqlServer, "insert into t exec('select 1')", "", nullptr, "exec"},
    {"PalavrasCitadasNoSqlServer", kSqlServer, "select 'commit', [rollback], N'exec(x)' from t -- begin tran\n",
     "", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Comandos, NaoVerificavel, testing::ValuesIn(kNaoVerificaveis),
                         [](const testing::TestParamInfo<CasoNaoVerificavel>& i) { return std::string(i.param.nome); });

// Each reference becomes a question mark padded with blanks to its old length: :Cod gives one mark
// and three blanks, :@Empresa one mark and eight. Line breaks stay too, so a line and column the
// server reports fit the command as the user wrote it.
TEST(ScannerTextoPosicional, KeepsPositionsForTheServersMessages) {
  const TComandoAnalisado a =
      AnalisarComando(QStringLiteral("Select X From T\nWhere A = :Cod and B = :@Empresa"), kFirebird);
  EXPECT_EQ(a.textoPosicional, QStringLiteral("Select X From T\nWhere A = ?    and B = ?        "));
}

// The leading words decide, in any letter case. Set and comment are not enough alone: set
// generator, set statistics and comment on count, set transaction and a bare comment do not.
TEST(ScannerEstrutura, KnowsStatementsThatChangeTheStructure) {
  for (const char* sim : {"Create Table X (A int)", "alter table X add B int", "DROP TABLE X", "recreate view V as select 1 from rdb$database",
                          "truncate table X", "grant select on X to public", "revoke all on X from u",
                          "comment on table X is 'a'", "set generator G to 1", "SET STATISTICS INDEX I"})
    EXPECT_TRUE(rules::AlteraEstrutura(AnalisarComando(QString::fromUtf8(sim), kFirebird))) << sim;
  // Here the telling words stand later in the statement, inside longer names such as Drop_Log, or
  // in a comment, and none of these may count.
  for (const char* nao : {"Select 1 From Creates", "Delete From Drop_Log", "set transaction", "comment", "update T set Create = 1",
                          "-- create table\nselect 1 from T"})
    EXPECT_FALSE(rules::AlteraEstrutura(AnalisarComando(QString::fromUtf8(nao), kFirebird))) << nao;
}

TEST(ScannerLinhaColuna, CountsLinesAndColumnsBothWays) {
  const QString t = QStringLiteral("ab\r\ncd\nef\rgh");
  struct {
    int posicao, linha, coluna;
  } casos[] = {{0, 1, 1}, {1, 1, 2}, {4, 2, 1}, {5, 2, 2}, {7, 3, 1}, {10, 4, 1}, {11, 4, 2}};
  for (const auto& c : casos) {
    const rules::TLinhaColuna lc = rules::LinhaColuna(t, c.posicao);
    EXPECT_EQ(lc.linha, c.linha) << c.posicao;
    EXPECT_EQ(lc.coluna, c.coluna) << c.posicao;
    // The way back must give the same position, so a place can be turned into line and column and
    // back without drifting.
    EXPECT_EQ(rules::PosicaoDe(t, c.linha, c.coluna), c.posicao) << c.posicao;
  }
  // Beyond the end of a line or of the text: the nearest place.
  EXPECT_EQ(rules::PosicaoDe(t, 1, 50), 2);
  EXPECT_EQ(rules::PosicaoDe(t, 9, 9), t.size());
}

}  // namespace
