#pragma once
// Every statement the rule windows send, as the lines they are assembled from. Codes are written
// as decimal integers, names as quoted string literals; everything else travels as named
// parameters.
#include <QString>
#include <QStringList>

#include "dataaccess/UServidor.h"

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

// The statements of saves and deletes while others work on the same rules, in each server's
// dialect. A save or delete of a loaded rule reads the stored row locked until its transaction
// ends. A new rule's save reads, without other new rules being saved meanwhile (Firebird: its
// transaction reserves the table for its writes; SQL Server: the rows and the ranges read stay
// locked), whether a name pair or a code is taken and the next free code.
QStringList CarregarRegraBloqueada(int codRegra, dataaccess::TTipoServidor servidor);
QStringList RegraDuplicadaNaGravacao(const QString& programa, const QString& nomeRegra,
                                     dataaccess::TTipoServidor servidor);
QStringList CodigoOcupado(int codRegra, dataaccess::TTipoServidor servidor);
QStringList ProximoCodigoNaGravacao(dataaccess::TTipoServidor servidor);

}  // namespace rules::sql
