#pragma once
// Every statement the rule windows send, as the lines they are assembled from. Codes are written
// as decimal integers, names as quoted string literals; everything else travels as named
// parameters.
#include <QString>
#include <QStringList>

namespace rules::sql {

// The command text of a list of lines: each line followed by a line break.
QString TextoDe(const QStringList& lines);

QStringList ProximoCodigo();
QStringList CarregarRegra(int codRegra);
QStringList RegraDuplicada(const QString& programa, const QString& nomeRegra);
QStringList InserirRegra();
QStringList AlterarRegra();
QStringList ExcluirRegra(int codRegra);
QStringList ExcluirParametrosDaRegra(int codRegra);
QStringList CarregarParametros(int codRegra);
QStringList LocalizarParametro(int codRegra, const QString& nomeParametro);
QStringList InserirParametro();
QStringList AlterarParametro();
QStringList ExcluirParametrosRemovidos(int codRegra, const QStringList& nomes);
QStringList ConsultarRegras();

}  // namespace rules::sql
