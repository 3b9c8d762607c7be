#include "platform/catalog/CatalogQuery.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/catalog/CatalogStatement.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"

namespace catalog {

using sysutils::EDatabaseError;

namespace {

const TJetValue& NullValue() {
  static const TJetValue null;
  return null;
}

// Jet's text comparison: letter case does not count, accents do.
QCollator JetCollator() {
  QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// OLE DB connection string: "key=value" pairs separated by ";"; a value may be enclosed in
// double or single quotes (the quote doubled inside) when it holds a ";".
std::optional<QString> ConnectionValue(const QString& text, QStringView wanted) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const qsizetype eq = text.indexOf(u'=', i);
    const qsizetype semi = text.indexOf(u';', i);
    if (eq < 0 || (semi >= 0 && semi < eq)) {  // a part without "=": skip it
      if (semi < 0) break;
      i = semi + 1;
      continue;
    }
    const QString key = text.mid(i, eq - i).trimmed();
    i = eq + 1;
    while (i < n && text[i] == u' ') ++i;
    QString value;
    if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
      const QChar quote = text[i++];
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            value.append(quote);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value.append(text[i++]);
      }
      const qsizetype next = text.indexOf(u';', i);
      i = next < 0 ? n : next + 1;
    } else {
      const qsizetype next = text.indexOf(u';', i);
      value = text.mid(i, (next < 0 ? n : next) - i).trimmed();
      i = next < 0 ? n : next + 1;
    }
    if (key.compare(wanted, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

int ColumnIndex(const std::vector<TJetColumnInfo>& columns, const QString& name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool JetTextEquals(const QString& a, const QString& b) {
  static const QCollator collator = JetCollator();
  return collator.compare(a, b) == 0;
}

bool TField::IsNull() const { return Value().kind == TJetValue::Kind::Null; }

QString TField::AsString() const {
  const TJetValue& v = Value();
  switch (v.kind) {
    case TJetValue::Kind::Null:
      return QString();
    case TJetValue::Kind::Integer:
      return QString::number(v.integer);
    case TJetValue::Kind::Text:
      break;
  }
  return v.text;
}

int TField::AsInteger() const {
  const TJetValue& v = Value();
  switch (v.kind) {
    case TJetValue::Kind::Null:
      return 0;
    case TJetValue::Kind::Integer:
      return static_cast<int>(v.integer);
    case TJetValue::Kind::Text:
      break;
  }
  int32_t value = 0;
  if (!sysutils::TryStrToInt(v.text, value))
    throw EDatabaseError(
        QStringLiteral("A coluna \"%1\" da tabela \"%2\" do arquivo \"%3\" contém \"%4\", que não é um "
                       "número inteiro.")
            .arg(name_, query_->table_, query_->path_, v.text));
  return value;
}

const TJetValue& TField::Value() const {
  if (!query_->active_ || query_->rows_.empty()) return NullValue();
  return query_->rows_[query_->row_][index_];
}

TADOQuery::TADOQuery(QObject* owner) : QObject(owner) {}

TADOQuery::~TADOQuery() = default;

void TADOQuery::SetConnectionString(const QString& connectionString) {
  Close();
  connectionString_ = connectionString;
}

void TADOQuery::SetSQL(const QString& sql) {
  Close();
  sql_ = sql;
}

QString TADOQuery::DataSourceOf(const QString& connectionString) {
  return ConnectionValue(connectionString, u"Data Source").value_or(QString());
}

void TADOQuery::Open() {
  if (active_) return;
  const std::optional<QString> provider = ConnectionValue(connectionString_, u"Provider");
  if (provider && !provider->startsWith(QLatin1String("Microsoft.Jet.OLEDB."), Qt::CaseInsensitive))
    throw EDatabaseError(QStringLiteral("O provedor \"%1\" não é suportado pela consulta ao catálogo; só o provedor "
                                        "Jet (Microsoft.Jet.OLEDB.4.0).")
                             .arg(*provider));
  const QString path = DataSourceOf(connectionString_);
  if (path.isEmpty())
    throw EDatabaseError(
        QStringLiteral("A conexão do catálogo não indica o arquivo (Data Source): \"%1\".").arg(connectionString_));
  const TCatalogStatement statement = ParseCatalogStatement(sql_);

  TJetFile file(path);
  const std::vector<TJetColumnInfo> columns = file.Columns(statement.table);
  auto columnOf = [&](const QString& name) {
    const int index = ColumnIndex(columns, name);
    if (index < 0)
      throw EDatabaseError(QStringLiteral("A coluna \"%1\" não existe na tabela \"%2\" do arquivo \"%3\".")
                               .arg(name, statement.table, path));
    return index;
  };
  const int whereIndex = statement.whereColumn.isEmpty() ? -1 : columnOf(statement.whereColumn);
  const int orderIndex = statement.orderColumn.isEmpty() ? -1 : columnOf(statement.orderColumn);
  if (whereIndex >= 0 && !columns[whereIndex].IsText())
    throw EDatabaseError(
        QStringLiteral("Tipo de dados incompatível na expressão de critério: a coluna \"%1\" da tabela "
                       "\"%2\" do arquivo \"%3\" não é de texto (comando \"%4\").")
            .arg(columns[whereIndex].name, statement.table, path, sql_));
  if (orderIndex >= 0 && !columns[orderIndex].IsText() && !columns[orderIndex].IsInteger())
    throw EDatabaseError(QStringLiteral("A ordenação pela coluna \"%1\" da tabela \"%2\" do arquivo \"%3\" não é "
                                        "suportada: só colunas de texto e de números inteiros (comando \"%4\").")
                             .arg(columns[orderIndex].name, statement.table, path, sql_));

  const QCollator collator = JetCollator();
  std::vector<TJetRow> rows;
  if (whereIndex >= 0) {
    const QCollatorSortKey wanted = collator.sortKey(statement.whereText);
    rows = file.Rows(statement.table, whereIndex, [&](const TJetValue& v) {
      return v.kind == TJetValue::Kind::Text && collator.sortKey(v.text).compare(wanted) == 0;
    });
  } else {
    rows = file.Rows(statement.table);
  }

  if (orderIndex >= 0) {
    // NULL first, then numbers or collation keys; std::stable_sort keeps the file order of ties.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (columns[orderIndex].IsInteger()) {
      auto key = [&](size_t r) {
        const TJetValue& v = rows[r][orderIndex];
        return std::pair<bool, qint64>(v.kind != TJetValue::Kind::Null, v.integer);
      };
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    } else {
      std::vector<std::optional<QCollatorSortKey>> keys(rows.size());
      for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r][orderIndex].kind != TJetValue::Kind::Null) keys[r] = collator.sortKey(rows[r][orderIndex].text);
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (!keys[a] || !keys[b]) return !keys[a] && keys[b];
        return keys[a]->compare(*keys[b]) < 0;
      });
    }
    std::vector<TJetRow> sorted;
    sorted.reserve(rows.size());
    for (size_t r : order) sorted.push_back(std::move(rows[r]));
    rows = std::move(sorted);
  }

  path_ = path;
  table_ = statement.table;
  rows_ = std::move(rows);
  fields_.clear();
  for (size_t i = 0; i < columns.size(); ++i)
    fields_.push_back(std::unique_ptr<TField>(new TField(this, static_cast<int>(i), columns[i].name)));
  active_ = true;
  First();
}

void TADOQuery::Close() {
  active_ = false;
  fields_.clear();
  rows_.clear();
  row_ = 0;
  eof_ = true;
}

void TADOQuery::First() {
  row_ = 0;
  eof_ = rows_.empty();
}

void TADOQuery::Next() {
  if (row_ + 1 < rows_.size())
    ++row_;
  else
    eof_ = true;
}

TField* TADOQuery::FindField(const QString& name) const {
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField* TADOQuery::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return f;
  if (!active_)
    throw EDatabaseError(
        QStringLiteral("A consulta ao catálogo não está aberta: a coluna \"%1\" não pode ser lida.").arg(name));
  throw EDatabaseError(
      QStringLiteral("A coluna \"%1\" não existe na tabela \"%2\" do arquivo \"%3\".").arg(name, table_, path_));
}

}  // namespace catalog
