/*
 * Turns CSV text into a table definition ready to be written. The header record is first resolved
 * into a map from known columns to CSV positions, and the records after it are read through that
 * map, so the CSV may order its columns freely. Cells are converted by the type of their column
 * and then put to JetCellProblem. The first problem found raises through Fail, so a partial table
 * is not returned.
 */
#include "platform/catalog/CsvTable.h"

#include <QStringList>

#include "platform/catalog/Csv.h"
#include "platform/sysutils/Exception.h"

namespace catalog {

namespace {

[[noreturn]] void Fail(const QString& source, int line, const QString& what) {
  throw sysutils::EConvertError(QStringLiteral("\"%1\", linha %2: %3.").arg(source).arg(line).arg(what));
}

// Optional sign and decimal digits, blanks around allowed.
bool ParseWhole(const QString& text, qint64& value) {
  // Twenty characters are enough for the longest qint64, -9223372036854775808. The loop admits
  // only digits after the sign, and toLongLong then refuses what overflows: 9223372036854775808
  // passes the loop and fails there. A sign alone is refused.
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() > 20) return false;
  qsizetype i = (t[0] == u'-' || t[0] == u'+') ? 1 : 0;
  if (i == t.size()) return false;
  for (qsizetype k = i; k < t.size(); ++k)
    if (t[k] < u'0' || t[k] > u'9') return false;
  bool ok = false;
  value = t.toLongLong(&ok);
  return ok;
}

}  // namespace

TJetTableDef CsvToJetTable(const QString& tableName, const std::vector<TCsvColumn>& columns, const QString& csvText,
                           const QString& source) {
  const std::vector<TCsvRecord> records = ParseCsv(csvText, source);
  if (records.empty()) Fail(source, 1, QStringLiteral("falta a linha de cabeçalho com os nomes das colunas"));
  const TCsvRecord& header = records.front();

  // Where each known column is in the CSV, -1 when absent.
  std::vector<int> position(columns.size(), -1);
  for (int f = 0; f < static_cast<int>(header.fields.size()); ++f) {
    const QString name = header.fields[f].text.trimmed();
    int found = -1;
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c].column.name.compare(name, Qt::CaseInsensitive) == 0) found = static_cast<int>(c);
    if (found < 0) {
      QStringList known;
      for (const TCsvColumn& c : columns) known << c.column.name;
      Fail(source, header.line,
           QStringLiteral("coluna desconhecida \"%1\" (as colunas são: %2)")
               .arg(name, known.join(QStringLiteral(", "))));
    }
    if (position[found] >= 0) Fail(source, header.line, QStringLiteral("a coluna \"%1\" aparece duas vezes").arg(name));
    position[found] = f;
  }
  TJetTableDef table;
  table.name = tableName;
  // With the columns A, B (optional) and C and the header "C,A", `position` is {1, -1, 0} and
  // `used` becomes {0, 2}: the table gets A from field 1 and C from field 0.
  std::vector<int> used;  // indexes into `columns`, in their order
  for (size_t c = 0; c < columns.size(); ++c) {
    if (position[c] >= 0) {
      used.push_back(static_cast<int>(c));
      table.columns.push_back(columns[c].column);
    } else if (columns[c].required) {
      Fail(source, header.line, QStringLiteral("falta a coluna obrigatória \"%1\"").arg(columns[c].column.name));
    }
  }

  for (size_t r = 1; r < records.size(); ++r) {
    const TCsvRecord& record = records[r];
    if (record.fields.size() != header.fields.size())
      Fail(
          source, record.line,
          QStringLiteral("a linha tem %1 campos e o cabeçalho %2").arg(record.fields.size()).arg(header.fields.size()));
    std::vector<TJetCell> row;
    for (size_t k = 0; k < used.size(); ++k) {
      const TJetColumnDef& column = columns[used[k]].column;
      const TCsvField& field = record.fields[position[used[k]]];
      // The cell stays NULL unless it is set below. Text is kept untrimmed, so a single blank is a
      // value; in the other column types a blank field is NULL even when quoted.
      TJetCell cell;
      if (column.type == TJetColumnType::Text) {
        if (!field.text.isEmpty() || field.quoted) cell = field.text;
      } else if (!field.text.trimmed().isEmpty()) {
        qint64 value = 0;
        if (!ParseWhole(field.text, value))
          Fail(source, record.line,
               QStringLiteral("coluna \"%1\": \"%2\" não é um número inteiro").arg(column.name, field.text));
        cell = value;
      }
      const QString problem = JetCellProblem(column, cell);
      if (!problem.isEmpty()) Fail(source, record.line, QStringLiteral("coluna \"%1\": %2").arg(column.name, problem));
      row.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace catalog
