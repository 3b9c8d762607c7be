/*
 * Holds the parameters of a statement and finds their names in its text. Parsing scans the text
 * for names, rebuilds the list while carrying over parameters that already exist, and then notes
 * text, mode and names so that an identical parse can be skipped. The scan itself passes over
 * quoted pieces and keeps its latest results per thread. Each setter changes type, value and the
 * bound flag together, and that flag separates a deliberate NULL from a parameter that was never
 * given a value.
 */
#include "platform/driver/DB.h"

#include <algorithm>
#include <array>
#include <iterator>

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
  // Reached only by a value that matches none of the cases.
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
  // The value is stored as a plain double, just as in SetAsFloat; only the type tells the two
  // apart.
  type_ = TFieldType::ftDateTime;
  value_ = QVariant(value);
  bound_ = true;
}

void TParam::SetNull(TFieldType type) {
  type_ = type;
  value_ = QVariant();
  // An explicit NULL counts as bound and passes ResolveParams, whereas Clear leaves the same empty
  // value unbound, which is refused there.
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
  // No check for duplicates: a lookup by name finds the first one. Adding another parameter may
  // move the items and invalidate references handed out earlier.
  items_.emplace_back(name);
  return items_.back();
}

bool TParams::ParsedAlready(const QString& sql, int mode) const {
  // The names are compared too, because the list can change after a parse, for example through
  // CreateParam. Values are not compared; skipping the parse keeps them, as Replace would.
  if (mode != parsedMode_ || items_.size() != parsedNames_.size() || sql != parsedSql_) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Name() != parsedNames_[i]) return false;
  return true;
}

void TParams::NoteParsed(const QString& sql, int mode) {
  parsedSql_ = sql;
  parsedMode_ = mode;
  parsedNames_.clear();
  for (const TParam& p : items_) parsedNames_.push_back(p.Name());
}

void TParams::ParseSQL(const QString& sql) {
  // Must differ from every SqlLanguage value, or a list parsed for one language would pass as
  // parsed for both.
  constexpr int kBoth = -1;
  if (ParsedAlready(sql, kBoth)) return;
  // A client dataset never knows which server its text will meet, so its list holds the names that
  // either language reads as parameters, in the order they appear: a name that only one language
  // reads stays unbound and unused on the other.
  const std::vector<ParamRef> firebird = FindParams(sql, SqlLanguage::Firebird);
  const std::vector<ParamRef> transactSql = FindParams(sql, SqlLanguage::TransactSql);
  std::vector<ParamRef> refs;
  refs.reserve(firebird.size() + transactSql.size());
  // The merge needs both lists sorted by position, which the left-to-right scan ensures. A
  // parameter read by both languages appears twice here, and Replace drops the second.
  std::merge(firebird.begin(), firebird.end(), transactSql.begin(), transactSql.end(), std::back_inserter(refs),
             [](const ParamRef& a, const ParamRef& b) { return a.position < b.position; });
  Replace(refs);
  // Has to follow Replace, since it records the names now in the list.
  NoteParsed(sql, kBoth);
}

void TParams::ParseSQL(const QString& sql, SqlLanguage language) {
  const int mode = static_cast<int>(language);
  if (ParsedAlready(sql, mode)) return;
  Replace(FindParams(sql, language));
  NoteParsed(sql, mode);
}

void TParams::Replace(const std::vector<ParamRef>& refs) {
  std::vector<TParam> next;
  for (const ParamRef& ref : refs) {
    // Names differing only in case are one parameter: ":Id" and ":ID" yield a single entry,
    // spelled as the first unless the old list already had it.
    bool seen = false;
    for (const auto& p : next)
      if (p.Name().compare(ref.name, Qt::CaseInsensitive) == 0) seen = true;
    if (seen) continue;
    // An existing parameter is copied with its value, type and spelling. The new list is built
    // apart because this lookup still needs the old one; names no longer in the text vanish with
    // it.
    if (const TParam* old = FindParam(ref.name)) next.push_back(*old);
    else next.emplace_back(ref.name);
  }
  items_ = std::move(next);
}

namespace {
// Applies to the first character as well, so a name may begin with a digit.
bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@');
}

std::vector<ParamRef> ScanParams(const QString& sql, SqlLanguage language) {
  std::vector<ParamRef> refs;
  const QChar* s = sql.constData();
  const int n = static_cast<int>(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (MayOpenPiece(c)) {
      const SqlSpan span = QuotedPieceAt(sql, i, language);
      if (span.piece != SqlPiece::Code) {
        // Jumps over the whole piece, so a colon inside it starts no parameter. The end must lie
        // beyond i, or the loop would never advance.
        i = static_cast<int>(span.end);
        continue;
      }
    }
    if (c == QLatin1Char(':')) {
      // A double colon is skipped as a pair; otherwise "a::b" would yield a parameter b.
      if (i + 1 < n && s[i + 1] == QLatin1Char(':')) {
        i += 2;
        continue;
      }
      int j = i + 1;
      while (j < n && IsNameChar(s[j])) ++j;
      // For ":id" at position 4, j stops at 7, giving name "id", position 4 and length 3 with the
      // colon included. A lone colon leaves j at i + 1 and adds nothing.
      if (j > i + 1) refs.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
      i = j;
    } else {
      ++i;
    }
  }
  return refs;
}

}  // namespace

std::vector<ParamRef> FindParams(const QString& sql, SqlLanguage language) {
  // Without a colon there can be no parameter, and such texts take up no remembered slot. It also
  // means an unused slot, whose text is empty, can never match below.
  if (!sql.contains(QLatin1Char(':'))) return {};
  // A save sets the same few texts again and again (per parameter of a rule, its insert is read by
  // the client dataset in both languages, by the query and by the cursor): comparing a text with
  // the last few read on this thread costs far less than reading it again.
  struct Read {
    QString text;
    SqlLanguage language = SqlLanguage::Firebird;
    std::vector<ParamRef> refs;
  };
  constexpr size_t kRemembered = 4;
  thread_local std::array<Read, kRemembered> recent;
  thread_local size_t next = 0;
  for (const Read& r : recent)
    if (r.language == language && r.text == sql) return r.refs;
  Read& slot = recent[next];
  // Slots are overwritten in turn, regardless of hits: the fifth different text replaces the
  // first.
  next = (next + 1) % kRemembered;
  // The scan comes before any change to the slot, so if it throws, the old entry remains
  // consistent.
  slot.refs = ScanParams(sql, language);
  slot.language = language;
  slot.text = sql;
  return slot.refs;
}

}  // namespace driver
