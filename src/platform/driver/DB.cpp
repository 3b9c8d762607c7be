#include "platform/driver/DB.h"

#include <array>

namespace driver {

QString FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::ftUnknown: return QStringLiteral("Unknown");
    case TFieldType::ftString: return QStringLiteral("String");
    case TFieldType::ftMemo: return QStringLiteral("Memo");
    case TFieldType::ftSmallint: return QStringLiteral("Smallint");
    case TFieldType::ftInteger: return QStringLiteral("Integer");
    case TFieldType::ftLargeint: return QStringLiteral("Largeint");
    case TFieldType::ftFloat: return QStringLiteral("Float");
    case TFieldType::ftCurrency: return QStringLiteral("Currency");
    case TFieldType::ftBCD: return QStringLiteral("BCD");
    case TFieldType::ftFMTBcd: return QStringLiteral("FMTBcd");
    case TFieldType::ftDate: return QStringLiteral("Date");
    case TFieldType::ftTime: return QStringLiteral("Time");
    case TFieldType::ftDateTime: return QStringLiteral("DateTime");
    case TFieldType::ftTimeStamp: return QStringLiteral("TimeStamp");
    case TFieldType::ftBoolean: return QStringLiteral("Boolean");
    case TFieldType::ftBlob: return QStringLiteral("Blob");
  }
  return QStringLiteral("Unknown");
}

void TParam::SetAsInteger(int32_t value) {
  type_ = TFieldType::ftInteger;
  value_ = QVariant(value);
  bound_ = true;
}

void TParam::SetAsString(const QString& value) {
  type_ = TFieldType::ftString;
  // An empty text is a value, never a NULL.
  value_ = QVariant(value.isNull() ? QString(QLatin1String("")) : value);
  bound_ = true;
}

void TParam::SetAsMemo(const QString& value) {
  type_ = TFieldType::ftMemo;
  value_ = QVariant(value.isNull() ? QString(QLatin1String("")) : value);
  bound_ = true;
}

void TParam::SetAsFloat(double value) {
  type_ = TFieldType::ftFloat;
  value_ = QVariant(value);
  bound_ = true;
}

void TParam::SetAsDateTime(double value) {
  type_ = TFieldType::ftDateTime;
  value_ = QVariant(value);
  bound_ = true;
}

void TParam::SetNull(TFieldType type) {
  type_ = type;
  value_ = QVariant();
  bound_ = true;
}

void TParam::Clear() {
  type_ = TFieldType::ftUnknown;
  value_ = QVariant();
  bound_ = false;
}

TParam* TParams::FindParam(const QString& name) {
  for (auto& p : items_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const {
  for (const auto& p : items_)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

TParam& TParams::ParamByName(const QString& name) {
  if (TParam* p = FindParam(name)) return *p;
  throw sysutils::EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

TParam& TParams::CreateParam(const QString& name) {
  items_.emplace_back(name);
  return items_.back();
}

void TParams::ParseSQL(const QString& sql) {
  std::vector<TParam> next;
  for (const ParamRef& ref : FindParamsRecent(sql)) {
    bool seen = false;
    for (const auto& p : next)
      if (p.Name().compare(ref.name, Qt::CaseInsensitive) == 0) seen = true;
    if (seen) continue;
    if (const TParam* old = FindParam(ref.name)) next.push_back(*old);
    else next.emplace_back(ref.name);
  }
  items_ = std::move(next);
}

namespace {
bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@');
}
}  // namespace

std::vector<ParamRef> FindParams(const QString& sql) {
  std::vector<ParamRef> refs;
  if (!sql.contains(QLatin1Char(':'))) return refs;
  const QChar* s = sql.constData();
  const int n = static_cast<int>(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // Quoted literal or identifier; a doubled quote stays inside.
      ++i;
      while (i < n) {
        if (s[i] == c) {
          if (i + 1 < n && s[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
      while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r')) ++i;
    } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
      int end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == QLatin1Char(':')) {
      if (i + 1 < n && s[i + 1] == QLatin1Char(':')) {
        i += 2;
        continue;
      }
      int j = i + 1;
      while (j < n && IsNameChar(s[j])) ++j;
      if (j > i + 1) refs.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
      i = j;
    } else {
      ++i;
    }
  }
  return refs;
}

std::vector<ParamRef> FindParamsRecent(const QString& sql) {
  struct Parsed {
    QString text;
    std::vector<ParamRef> refs;
  };
  constexpr size_t kRemembered = 8;
  thread_local std::array<Parsed, kRemembered> recent;
  thread_local size_t next = 0;
  // A text without parameters is told at once and takes no place.
  if (!sql.contains(QLatin1Char(':'))) return {};
  for (const Parsed& p : recent)
    if (p.text.size() == sql.size() && p.text == sql) return p.refs;
  Parsed& slot = recent[next];
  next = (next + 1) % kRemembered;
  slot.refs = FindParams(sql);
  slot.text = sql;
  return slot.refs;
}

}  // namespace driver
