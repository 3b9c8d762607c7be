// The catalogue statement parser on any text: it accepts or raises EDatabaseError, and what it
// accepts, written back in the same form, reads the same.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/catalog/CatalogStatement.h"
#include "platform/sysutils/Exception.h"

#define CHECK(cond) \
  if (!(cond)) __builtin_trap()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  catalog::TCatalogStatement s;
  try {
    s = catalog::ParseCatalogStatement(sql);
  } catch (const sysutils::EDatabaseError& e) {
    CHECK(e.Message().contains(sql));
    return 0;
  }
  CHECK(!s.table.isEmpty());
  QString canonical = QStringLiteral("select * from [%1]").arg(s.table);
  if (!s.whereColumn.isEmpty()) {
    QString literal = s.whereText;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    canonical += QStringLiteral("\nWHERE [%1] = '%2'").arg(s.whereColumn, literal);
  }
  if (!s.orderColumn.isEmpty()) canonical += QStringLiteral(" Order By [%1]").arg(s.orderColumn);
  const catalog::TCatalogStatement again = catalog::ParseCatalogStatement(canonical);
  CHECK(again.table == s.table && again.whereColumn == s.whereColumn && again.whereText == s.whereText &&
        again.orderColumn == s.orderColumn);
  return 0;
}
