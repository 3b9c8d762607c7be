/*
 * Looks up field definitions by name and refuses a list that cannot make a table, stopping at the
 * first definition that fails.
 */
#include "platform/dataset/FieldDefs.h"

#include <QSet>

#include "platform/dataset/RowLayout.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

// A linear search that answers the first match, so a second field of the same name could not be
// reached through it.
int TFieldDefs::IndexOf(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].Name().compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void CheckFieldDefs(const std::vector<TFieldDef>& defs) {
  if (defs.empty())
    throw sysutils::EDBClient(QStringLiteral("Nenhum campo definido: não é possível criar o conjunto de dados"));
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(defs.size()));
  for (size_t i = 0; i < defs.size(); ++i) {
    const TFieldDef& d = defs[i];
    if (d.Name().isEmpty())
      throw sysutils::EDBClient(QStringLiteral("O campo %1 não tem nome").arg(i + 1));
    StorageKind kind;
    if (!StorageOf(d.DataType(), kind))
      throw sysutils::EDBClient(QStringLiteral("Tipo de dado não suportado no campo '%1'").arg(d.Name()));
    if (d.Size() < 0)
      throw sysutils::EDBClient(QStringLiteral("Tamanho inválido (%1) no campo '%2'").arg(d.Size()).arg(d.Name()));
    // Folding the case makes "Id" and "ID" collide, in keeping with IndexOf, which ignores case as
    // well.
    const QString key = d.Name().toCaseFolded();
    if (seen.contains(key))
      throw sysutils::EDBClient(QStringLiteral("Nome de campo duplicado: '%1'").arg(d.Name()));
    seen.insert(key);
  }
}

}  // namespace dataset
