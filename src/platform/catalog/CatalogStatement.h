#pragma once
// The statements the catalogue query understands, as Jet reads them:
//   Select * From <table> [Where <column> = '<text>'] [Order By <column>]
// Keywords in any letter case; blanks, tabs and line breaks separate words; names are plain words
// or enclosed in [brackets]; a quote inside the text is written twice.
#include <QString>

namespace catalog {

struct TCatalogStatement {
  QString table;
  QString whereColumn;  // empty without Where
  QString whereText;
  QString orderColumn;  // empty without Order By
};

// Raises sysutils::EDatabaseError quoting the statement when it is outside this form.
TCatalogStatement ParseCatalogStatement(const QString& sql);

}  // namespace catalog
