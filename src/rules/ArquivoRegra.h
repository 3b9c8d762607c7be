#pragma once
// The export pair of a rule outside the editor: its names in a folder, the parameter list the
// editor's export writes, and the reading of a pair back into a rule with the editor's name rules.
#include <QDir>
#include <QString>
#include <QStringList>
#include <vector>

#include "rules/URegra.h"

namespace dataset {
class TClientDataSet;
}

namespace rules {

extern const QString kSufixoCabecalho;   // "_RegraCab.ini"
extern const QString kSufixoParametros;  // "_RegraParam.ini"

// "Programa_NomeRegra" with every character a file name cannot hold (on Windows either) replaced
// by "_": control characters, < > : " / \ | ? * and a trailing blank or dot.
QString BaseDoNome(const QString& programa, const QString& nomeRegra);

// The path base (folder/name, no suffix) for a rule's pair: the name itself, else "name (2)",
// "name (3)", ... The first whose header and parameter files are both absent, or whose header
// holds this same rule (an export run again replaces its own files) and was not taken in this run
// (`tomadas`), wins; a file of another rule is never overwritten.
QString EscolherBase(const QDir& pasta, const QString& nome, const QString& programa, const QString& nomeRegra,
                     const QStringList& tomadas);

// Fills a dataset with the editor's parameter list (the four text fields and their sizes) holding
// the parameters with their display texts. A settings text that cannot be read raises, as the
// editor's loading does.
void MontarListaParametros(dataset::TClientDataSet& lista, const std::vector<TParametroGravado>& parametros);

// The header files named on the command line: a folder gives every "*_RegraCab.ini" in it (not
// its subfolders) in name order; a file is taken as it is. Raises when nothing can be found.
QStringList ArquivosDeCabecalho(const QString& pastaOuArquivo);

// The rule of an export pair, from its header file (the parameter file is found beside it). Raises
// with the file's name and the reason when the pair cannot be read or breaks the editor's rules:
// program and rule name given and within their sizes, parameter names without blanks or ":"
// and unique, a known type, object names without blanks or "#" and at most 150 characters,
// "Sim" or nothing as the return flag.
TRegra LerParExportado(const QString& arquivoCabecalho);

// The editor's rule for an object name: no blank, no control character, no "#" (they end an item
// of the stored settings text).
bool NomeObjetoValido(const QString& nome);

}  // namespace rules
