/*
 * Builds the text of the statements for the rule and parameter tables; nothing here runs them. A
 * caller picks a builder, joins its lines with TextoDe and binds the named parameters where the
 * text has them. The variants that take a server type serve saves and deletes: they add locking
 * words in that server's dialect, two of them by extending the first line of a plain builder, so
 * the layout of those lines matters.
 */
#include "rules/URegraSQL.h"

#include "platform/sysutils/SysUtils.h"

namespace rules::sql {

using sysutils::QuotedStr;

// Breaking after each line keeps the last word of one apart from the first of the next, so "From
// RegraFormulario" followed by "Where Programa = " needs no blank of its own. The last line gets a
// break too; an empty list gives an empty text.
QString TextoDe(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

// Over an empty table Max gives null and null + 1 stays null, so the one row returned then holds
// null, not 1. The single line has to end with the table name, because ProximoCodigoNaGravacao
// appends its hint there.
QStringList ProximoCodigo() {
  return {QStringLiteral("Select (Max(CodRegra) + 1) as CodRegra From RegraFormulario")};
}

QStringList CarregarRegra(int codRegra) {
  return {QStringLiteral("Select * From RegraFormulario Where CodRegra = ") + QString::number(codRegra)};
}

// The first line must end with the table name: RegraDuplicadaNaGravacao adds the lock hint to it,
// and a hint belongs between the table and the Where.
QStringList RegraDuplicada(const QString& programa, const QString& nomeRegra) {
  return {QStringLiteral("Select CodRegra From RegraFormulario"),
          QStringLiteral("Where Programa = ") + QuotedStr(programa),
          QStringLiteral(" and NomeRegra = ") + QuotedStr(nomeRegra)};
}

// The columns and the values stand in the same order and must be changed together. StatusTransacao
// is the constant 1, which leaves twelve parameters to bind.
QStringList InserirRegra() {
  return {
      QStringLiteral("Insert Into RegraFormulario("),
      QStringLiteral("      CodRegra, Programa, NomeRegra, Observacoes,"),
      QStringLiteral("      ComandoSQL, MensagemValidacao, AcaoValidacao,"),
      QStringLiteral("      FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao,FlagComandoExecucao,MomentoValidacao"),
      QStringLiteral("    ) Values ("),
      QStringLiteral("      :CodRegra, :Programa, :NomeRegra, :Observacoes,"),
      QStringLiteral("      :ComandoSQL, :MensagemValidacao, :AcaoValidacao,"),
      QStringLiteral("      :FlagAtiva, :FlagResultadoObrigatorio, :DadosRegra, 1,:FlagComandoExecucao,:MomentoValidacao)"),
  };
}

// Takes the same twelve parameter names as InserirRegra. CodRegra appears only in the Where, so
// the code of a stored rule is never changed here.
QStringList AlterarRegra() {
  return {
      QStringLiteral("Update RegraFormulario"),
      QStringLiteral("   Set Programa = :Programa"),
      QStringLiteral("      ,NomeRegra = :NomeRegra"),
      QStringLiteral("      ,Observacoes = :Observacoes"),
      QStringLiteral("      ,ComandoSQL = :ComandoSQL"),
      QStringLiteral("      ,MensagemValidacao = :MensagemValidacao"),
      QStringLiteral("      ,AcaoValidacao = :AcaoValidacao"),
      QStringLiteral("      ,FlagAtiva = :FlagAtiva"),
      QStringLiteral("      ,FlagResultadoObrigatorio = :FlagResultadoObrigatorio"),
      QStringLiteral("      ,DadosRegra = :DadosRegra"),
      QStringLiteral("      ,StatusTransacao = 1"),
      QStringLiteral("      ,FlagComandoExecucao = :FlagComandoExecucao"),
      QStringLiteral("      ,MomentoValidacao = :MomentoValidacao"),
      QStringLiteral("Where CodRegra = :CodRegra"),
  };
}

// Removes the rule's own row only; its parameters go through ExcluirParametrosDaRegra.
QStringList ExcluirRegra(int codRegra) {
  return {QStringLiteral("Delete From RegraFormulario"), QStringLiteral("Where CodRegra = ") + QString::number(codRegra)};
}

QStringList ExcluirParametrosDaRegra(int codRegra) {
  return {QStringLiteral("Delete From RegraFormularioParametro"),
          QStringLiteral("Where CodRegra = ") + QString::number(codRegra)};
}

QStringList CarregarParametros(int codRegra) {
  return {QStringLiteral("Select * From RegraFormularioParametro Where CodRegra = ") + QString::number(codRegra)};
}

// A returned row means the parameter exists. The name is compared as given, so it has to come in
// its stored form, without ':'.
QStringList LocalizarParametro(int codRegra, const QString& nomeParametro) {
  return {QStringLiteral("Select NomeParametro From RegraFormularioParametro"),
          QStringLiteral(" Where CodRegra = ") + QString::number(codRegra),
          QStringLiteral("   and NomeParametro = ") + QuotedStr(nomeParametro)};
}

QStringList InserirParametro() {
  return {QStringLiteral("Insert Into RegraFormularioParametro("),
          QStringLiteral("      CodRegra, NomeParametro, DadosParametro, StatusTransacao"),
          QStringLiteral("    ) Values ("), QStringLiteral("      :CodRegra, :NomeParametro, :DadosParametro, 1)")};
}

// The name is part of the key and is not set, so a renamed parameter needs a delete and an insert
// instead.
QStringList AlterarParametro() {
  return {QStringLiteral("Update RegraFormularioParametro"), QStringLiteral("   Set DadosParametro = :DadosParametro"),
          QStringLiteral("  Where CodRegra = :CodRegra"), QStringLiteral("    and NomeParametro = :NomeParametro")};
}

// Names A and B give in ('A','B'). The list needs at least one name: an empty one would give "in
// ()", which is not valid SQL on either server.
QStringList ExcluirParametrosRemovidos(int codRegra, const QStringList& nomes) {
  QStringList quoted;
  for (const QString& nome : nomes) quoted << QuotedStr(nome);
  return {QStringLiteral("Delete From RegraFormularioParametro"),
          QStringLiteral("Where CodRegra = ") + QString::number(codRegra),
          QStringLiteral(" and NomeParametro in (") + quoted.join(QLatin1Char(',')) + QStringLiteral(")")};
}

namespace {
constexpr auto kSqlServer = dataaccess::TTipoServidor::SQLServer;
// The hint that keeps what a SQL Server select read locked until the transaction ends, with the
// key range it covered (so that no row can appear in it either).
const QString kRetemLeitura = QStringLiteral(" With (UpdLock, HoldLock)");
}  // namespace

// The lock words sit in different places: SQL Server wants the hint after the table name, Firebird
// wants With Lock after the Where. No key range is held here, since the row of a loaded rule is
// addressed by its code.
QStringList CarregarRegraBloqueada(int codRegra, dataaccess::TTipoServidor servidor) {
  const QString codigo = QString::number(codRegra);
  if (servidor == kSqlServer)
    return {QStringLiteral("Select * From RegraFormulario With (UpdLock, RowLock) Where CodRegra = ") + codigo};
  return {QStringLiteral("Select * From RegraFormulario Where CodRegra = ") + codigo + QStringLiteral(" With Lock")};
}

QStringList RegraDuplicadaNaGravacao(const QString& programa, const QString& nomeRegra,
                                     dataaccess::TTipoServidor servidor) {
  QStringList linhas = RegraDuplicada(programa, nomeRegra);
  if (servidor == kSqlServer) linhas[0] += kRetemLeitura;
  return linhas;
}

// The hint starts with its own blank and so does the Where, so the text stays well formed with or
// without it.
QStringList CodigoOcupado(int codRegra, dataaccess::TTipoServidor servidor) {
  return {QStringLiteral("Select CodRegra From RegraFormulario") + (servidor == kSqlServer ? kRetemLeitura : QString()) +
          QStringLiteral(" Where CodRegra = ") + QString::number(codRegra)};
}

// Holding what Max read keeps a second save from reading the same highest code and computing the
// same next one.
QStringList ProximoCodigoNaGravacao(dataaccess::TTipoServidor servidor) {
  QStringList linhas = ProximoCodigo();
  if (servidor == kSqlServer) linhas[0] += kRetemLeitura;
  return linhas;
}

QStringList ConsultarRegras() {
  return {QStringLiteral("Select CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao"),
          QStringLiteral("From RegraFormulario")};
}

}  // namespace rules::sql
