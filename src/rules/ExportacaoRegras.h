#pragma once
// The export of many rules at once, one pair per rule, each pair as the editor's export writes it:
// the header is the rule row as the load-rule statement returns it, the parameter file the
// editor's parameter list with the display texts.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace driver {
class TSQLConnection;
}

namespace rules {

struct TRegraExportada {
  int codRegra = 0;
  QString programa;
  QString nomeRegra;
  QString base;  // folder/name, without the suffixes
};

struct TResultadoExportacao {
  std::vector<TRegraExportada> exportadas;
  std::vector<int> naoEncontradas;  // codes asked for that no stored rule has
};

// Exports the rules of a program (every program when `programa` is null) or the rules with the
// codes given (of that program, when one is given too), in code order, into the folder. Reads
// through a client dataset of the default connection slot, owned by `owner`. A file that cannot
// be written raises with its name.
TResultadoExportacao ExportarRegras(QObject* owner, driver::TSQLConnection& conexao, const QString& pasta,
                                    const QString& programa, const std::vector<int>& codigos,
                                    const std::function<void(int feitas, int total)>& aoExportar = {});

}  // namespace rules
