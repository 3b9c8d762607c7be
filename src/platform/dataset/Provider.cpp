#include "platform/dataset/Provider.h"

#include <cmath>

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"

namespace dataset {

using sysutils::EDBClient;

TDataSetProvider::TDataSetProvider(QObject* owner) : TCustomProvider(owner) {}

TDataSetProvider::~TDataSetProvider() = default;

driver::TSQLQuery& TDataSetProvider::Prepare(const QString& commandText, const driver::TParams& params) {
  driver::TSQLQuery* query = dataSet_;
  if (!query) throw EDBClient(QStringLiteral("O provedor '%1' não tem um conjunto de dados").arg(objectName()));
  if (!commandText.isEmpty()) {
    if (!(options_ & poAllowCommandText))
      throw EDBClient(QStringLiteral("O provedor '%1' não aceita texto de comando").arg(objectName()));
    query->SetSQL(commandText);
  }
  // The client's params replace the query's of the same name, bound or not.
  for (const driver::TParam& p : params)
    if (driver::TParam* target = query->Params().FindParam(p.Name())) *target = p;
  return *query;
}

TDataPacket TDataSetProvider::GetRecords(const QString& commandText, const driver::TParams& params) {
  driver::TSQLQuery& query = Prepare(commandText, params);
  query.Open();
  std::shared_ptr<Table> table;
  try {
    table = ReadQueryRows(query);
  } catch (...) {
    // The reading error is the one to report; a failure to close after it is its consequence.
    try {
      query.Close();
    } catch (const sysutils::Exception&) {
    }
    throw;
  }
  query.Close();
  return TDataPacket(std::move(table));
}

void TDataSetProvider::Execute(const QString& commandText, const driver::TParams& params) {
  driver::TSQLQuery& query = Prepare(commandText, params);
  // The client dataset's Execute answers nothing: the rows affected are not asked for.
  const bool count = query.CountRowsAffected();
  query.SetCountRowsAffected(false);
  try {
    query.ExecSQL(false);
  } catch (...) {
    query.SetCountRowsAffected(count);
    throw;
  }
  query.SetCountRowsAffected(count);
}

std::shared_ptr<Table> ReadQueryRows(driver::TSQLQuery& query) {
  const int n = query.FieldCount();
  if (n == 0) throw EDBClient(QStringLiteral("O comando não devolveu colunas"));
  std::vector<TFieldDef> defs;
  defs.reserve(n);
  // A look-up reads a column or two many times over: the names already taken are compared one by
  // one rather than kept in a set built for every read.
  auto used = [&defs](const QString& name) {
    for (const TFieldDef& d : defs)
      if (d.Name().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  for (int c = 0; c < n; ++c) {
    const driver::TColumnInfo& info = query.Column(c);
    StorageKind kind;
    if (!StorageOf(info.type, kind))
      throw EDBClient(QStringLiteral("Tipo de dado não suportado na coluna '%1'").arg(info.name));
    QString name = info.name.isEmpty() ? QStringLiteral("COLUMN%1").arg(c + 1) : info.name;
    const QString base = name;
    for (int k = 1; used(name); ++k) name = base + QStringLiteral("_%1").arg(k);
    // A BCD field keeps four decimals; one with more is kept as FMTBcd, which has no such limit.
    TFieldType type = info.type;
    if (type == driver::TFieldType::ftBCD && info.scale > 4) type = driver::TFieldType::ftFMTBcd;
    const bool scaled = type == driver::TFieldType::ftBCD || type == driver::TFieldType::ftFMTBcd;
    defs.emplace_back(name, type, scaled ? info.scale : (kind == StorageKind::Var ? info.size : 0));
  }

  std::vector<TFieldType> types;
  std::vector<StorageKind> kinds;
  for (const TFieldDef& d : defs) {
    types.push_back(d.DataType());
    StorageKind kind;
    StorageOf(d.DataType(), kind);
    kinds.push_back(kind);
  }
  TableBuilder builder(std::move(defs));
  RowBuilder& row = builder.Row();
  QString text;  // one cell's text, its room reused from row to row
  for (; !query.Eof(); query.Next()) {
    row.Begin();
    for (int c = 0; c < n; ++c) {
      if (query.IsNull(c)) continue;
      switch (kinds[c]) {
        case StorageKind::Int16: row.SetInt16(c, static_cast<int16_t>(query.AsLargeInt(c))); break;
        case StorageKind::Int32: row.SetInt32(c, static_cast<int32_t>(query.AsLargeInt(c))); break;
        case StorageKind::Int64: row.SetInt64(c, query.AsLargeInt(c)); break;
        case StorageKind::Bool: row.SetBool(c, query.AsLargeInt(c) != 0); break;
        case StorageKind::Scaled: row.SetInt64(c, std::llround(query.AsFloat(c) * 10000.0)); break;
        case StorageKind::Double: {
          const bool date = types[c] != driver::TFieldType::ftFloat;
          const double v = date ? query.AsDateTime(c) : query.AsFloat(c);
          // A stored packet must load again, so dates outside 0001..9999 are refused here.
          if (!ValidDouble(types[c], v))
            throw EDBClient(QStringLiteral("Data fora do intervalo na coluna '%1'").arg(query.Column(c).name));
          row.SetDouble(c, v);
          break;
        }
        case StorageKind::Var:
          if (types[c] == driver::TFieldType::ftBlob) {
            const QByteArray bytes = query.AsBytes(c);
            row.SetBytes(c, bytes.constData(), bytes.size());
          } else if (types[c] == driver::TFieldType::ftFMTBcd) {
            // The driver's exact decimal text; a form this engine does not read goes by the value.
            QString text = query.AsString(c);
            double number = 0;
            if (!sysutils::TryStrToFloat(text, number)) text = sysutils::FloatToStr(query.AsFloat(c));
            row.SetText(c, text);
          } else {
            query.ReadText(c, text);
            row.SetText(c, text);
          }
          break;
      }
    }
    builder.Commit();
  }
  return builder.Take();
}

}  // namespace dataset
