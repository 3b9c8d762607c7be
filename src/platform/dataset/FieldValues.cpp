/*
 * Converts field values between their stored form and text, integers, floats, dates, booleans and
 * bytes. A read takes a CellView, made by ViewStored over a table row or by ViewCell over a Cell,
 * and picks the conversion from the definition's storage kind and data type. A write goes the
 * other way and answers a new Cell, so a refused value raises before there is anything to store.
 * Currency and BCD travel as integers in ten-thousandths, FMTBcd as decimal text, and dates as a
 * count of days with the time in the fraction.
 */
#include "platform/dataset/FieldValues.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"

namespace dataset {

using sysutils::EConvertError;
using sysutils::EDatabaseError;

namespace {

// Stored values depend on this factor: 1,25 is held as 12500. ScaledText and TryParseScaled also
// count four digits on their own, and ReadQueryRows multiplies by 10000.0, so a change here must
// reach them too.
constexpr int64_t kScale = 10000;  // Currency and BCD keep four decimals

bool IsDateType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
         t == TFieldType::ftTimeStamp;
}
bool IsTextType(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftMemo; }
// FMTBcd keeps its exact decimal text, so that no digit is lost to a double.
bool IsDecimalText(TFieldType t) { return t == TFieldType::ftFMTBcd; }

// Ignores the answer of StorageOf, so a type without storage is not reported here; CheckFieldDefs
// is the one that refuses it.
StorageKind KindOf(const TFieldDef& def) {
  StorageKind k = StorageKind::Var;
  StorageOf(def.DataType(), k);
  return k;
}

// Being noreturn, it can end the functions below: each breaks out of its switch for a pair of
// types that has no conversion and arrives here.
[[noreturn]] void AccessError(const TFieldDef& def, const char* as) {
  throw EDatabaseError(QStringLiteral("Não é possível acessar o campo '%1' como %2").arg(def.Name(), QLatin1String(as)));
}

[[noreturn]] void RangeError(const TFieldDef& def, const QString& value, int64_t lo, int64_t hi) {
  throw EDatabaseError(QStringLiteral("%1 não é um valor válido para o campo '%2'. O intervalo permitido é de %3 a %4")
                           .arg(value, def.Name())
                           .arg(lo)
                           .arg(hi));
}

// The overload decides which member of the cell is filled. A bool would be ambiguous between the
// two, hence the casts to int64_t at the calls.
Cell Value(int64_t i) {
  Cell c;
  c.null = false;
  c.i = i;
  return c;
}
Cell Value(double d) {
  Cell c;
  c.null = false;
  c.d = d;
  return c;
}
Cell Bytes(QByteArray b) {
  Cell c;
  c.null = false;
  c.bytes = std::move(b);
  return c;
}

// Rounds half away from zero; fails for values beyond int64.
bool RoundToInt64(double v, int64_t& out) {
  // The upper literal becomes 2^63 as a double, the first value that does not fit, so it is
  // excluded; -2^63 fits exactly and is let through. NaN and the infinities must go before
  // llround, which has no defined result for them.
  if (!std::isfinite(v) || v >= 9223372036854775807.0 || v < -9223372036854775808.0) return false;
  out = std::llround(v);
  return true;
}

// Rounds half away from zero in integers alone. The remainder has the sign of the dividend, so
// both sides need a test: 15000 gives 1 and 5000, hence 2; -15000 gives -1 and -5000, hence -2;
// 12345 leaves 2345 and stays 1.
int64_t ScaledRound(int64_t scaled) {
  const int64_t q = scaled / kScale, r = scaled % kScale;
  if (r >= kScale / 2) return q + 1;
  if (r <= -kScale / 2) return q - 1;
  return q;
}

QString ScaledText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating as unsigned gives the right magnitude even for the smallest int64, whose positive
  // counterpart does not exist in int64_t.
  const uint64_t a = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  QString out = negative ? QStringLiteral("-") : QString();
  out += QString::number(a / kScale);
  uint64_t frac = a % kScale;
  if (frac != 0) {
    // The padding restores the zeros just after the separator before those at the end are dropped:
    // -500 has the fraction 500, which becomes 0500, then 05, and reads -0,05.
    QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    out += sysutils::FormatSettings().DecimalSeparator + digits;
  }
  return out;
}

QString Two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// Milliseconds are decoded but not shown, so a time that passes through text loses them.
QString TimeText(double value) {
  int h = 0, m = 0, s = 0, ms = 0;
  sysutils::DecodeTime(value, h, m, s, ms);
  return Two(h) + QLatin1Char(':') + Two(m) + QLatin1Char(':') + Two(s);
}

// "hh:mm[:ss[,zzz]]"
bool TryParseTime(const QString& text, double& out) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2 || parts.size() > 3) return false;
  // Seconds left out stay zero: "10:30" is 10:30:00.
  int values[3] = {0, 0, 0};
  int msec = 0;
  for (int i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    if (i == 2) {
      qsizetype sep = part.indexOf(QLatin1Char(','));
      if (sep < 0) sep = part.indexOf(QLatin1Char('.'));
      if (sep >= 0) {
        bool ok = false;
        // The digits are a decimal fraction of the second, so they are filled on the right: "15,5"
        // means 15 seconds and 500 ms, not 5.
        const QString ms = part.mid(sep + 1).left(3).leftJustified(3, QLatin1Char('0'));
        msec = ms.toInt(&ok);
        // The text was already cut to three digits above, so the original length is tested here to
        // refuse a fourth one instead of dropping it.
        if (!ok || part.size() - sep - 1 > 3) return false;
        part = part.left(sep);
      }
    }
    bool ok = false;
    if (part.isEmpty() || part.size() > 2) return false;
    values[i] = part.toInt(&ok);
    if (!ok || values[i] < 0) return false;
  }
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return false;
  out = sysutils::EncodeTime(values[0], values[1], values[2], msec);
  return true;
}

// A date alone and a time alone have their own forms; the other types need a date, with a time
// after the first space if there is one. Errors quote the raw text, not the trimmed one.
double ParseDateTimeText(TFieldType type, const QString& raw) {
  const QString text = sysutils::Trim(raw);
  if (type == TFieldType::ftDate) return sysutils::StrToDate(text);
  double time = 0;
  if (type == TFieldType::ftTime) {
    if (!TryParseTime(text, time)) throw EConvertError(QStringLiteral("'%1' não é uma hora válida").arg(raw));
    return time;
  }
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  double date = 0;
  if (!sysutils::TryStrToDate(space < 0 ? text : text.left(space), date) ||
      (space >= 0 && !TryParseTime(text.mid(space + 1).trimmed(), time)))
    throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(raw));
  // Before day zero the time counts away from zero, so that truncating still gives the day: day -2
  // at 06:00 is -2.25, not -1.75.
  return date < 0 ? date - time : date + time;
}

bool ParseBoolean(const QString& raw, bool& out) {
  const QString t = raw.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) {
    out = true;
    return true;
  }
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
    out = false;
    return true;
  }
  return false;
}

// Integer fields share this range check; those that are neither Smallint nor Integer keep the full
// int64 range. The shown text is the value as the caller gave it, so a float rounded on the way is
// still quoted unrounded in the error.
Cell IntegerCell(const TFieldDef& def, int64_t v, const QString& shown) {
  int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  if (def.DataType() == TFieldType::ftSmallint) lo = -32768, hi = 32767;
  if (def.DataType() == TFieldType::ftInteger) lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (v < lo || v > hi) RangeError(def, shown, lo, hi);
  return Value(v);
}

// Takes the value to ten-thousandths, rounding half away from zero: 1.23456 becomes 12346. The
// limits in the error are whole units, from -922337203685477 to 922337203685477.
Cell ScaledCell(const TFieldDef& def, double v, const QString& shown) {
  int64_t scaled = 0;
  if (!RoundToInt64(v * kScale, scaled))
    RangeError(def, shown, std::numeric_limits<int64_t>::min() / kScale, std::numeric_limits<int64_t>::max() / kScale);
  return Value(scaled);
}

// Exact reading of "[-]digits[,digits]" into ten-thousandths (doubles would round the largest
// values); more than four decimals are rounded half away from zero.
__extension__ typedef unsigned __int128 Wide;

// Gathers the digits as one integer and counts the decimals apart: "-1,23456" gathers 12345, the 6
// rounds it to 12346, and the sign makes it -12346. It answers false rather than raising, and
// leaves out untouched, so that WriteString can try the general float parser.
bool TryParseScaled(const QString& raw, int64_t& out) {
  const QString text = raw.trimmed();
  const char16_t separator = sysutils::FormatSettings().DecimalSeparator.unicode();
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  Wide value = 0;
  int digits = 0, decimals = 0;
  bool inFraction = false, roundUp = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == separator && !inFraction) {
      inFraction = true;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    ++digits;
    if (!inFraction || decimals < 4) {
      // Keeps the 128-bit sum from overflowing: 20 whole digits and four decimals stay below
      // 10^24. Leading zeros count as digits too.
      if (!inFraction && digits > 20) return false;  // far beyond int64 already
      value = value * 10 + (c - u'0');
      if (inFraction) ++decimals;
    } else if (decimals == 4) {
      roundUp = c >= u'5';  // the fifth decimal decides; the rest cannot change it
      // Moving past 4 makes the following digits match neither branch, though they must still be
      // digits.
      ++decimals;
    }
  }
  // Refuses an empty text, a lone sign and a lone separator.
  if (digits == 0) return false;
  // Fills up to four decimals: "1,5" has gathered 15 and becomes 15000.
  for (int d = std::min(decimals, 4); d < 4; ++d) value *= 10;
  if (roundUp) ++value;
  // The negative side reaches one further, to 2^63. The test comes after the rounding, which may
  // itself pass the limit.
  const Wide limit = (Wide{1} << 63) - (negative ? 0 : 1);
  if (value > limit) return false;
  // The unsigned negation also covers a magnitude of 2^63, which int64_t cannot hold as a positive
  // number.
  out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : static_cast<int64_t>(value);
  return true;
}

// The range test comes first and also refuses NaN and the infinities. Then a Date field drops the
// time and a Time field drops the day: 45000.75 is kept as 45000 in the one and 0.75 in the other.
Cell DateCell(const TFieldDef& def, double v) {
  if (!ValidDouble(def.DataType(), v))
    throw EConvertError(QStringLiteral("Data fora do intervalo válido no campo '%1'").arg(def.Name()));
  if (def.DataType() == TFieldType::ftDate) v = std::trunc(v);
  if (def.DataType() == TFieldType::ftTime) v = std::fabs(v - std::trunc(v));
  return Value(v);
}

// The cell holds text that later reads parse as a number, so a value that is not finite is refused
// here.
Cell DecimalCell(const TFieldDef& def, double value) {
  if (!std::isfinite(value))
    throw EConvertError(QStringLiteral("%1 não é um valor válido para o campo '%2'").arg(sysutils::FloatToStr(value), def.Name()));
  return Bytes(sysutils::FloatToStr(value).toUtf8());
}

// The size counts QString units, not bytes: "ação" counts 4 yet takes 6 bytes in UTF-8. The cut
// therefore comes before the encoding. A size of 0 sets no limit, and types other than String are
// not cut.
Cell TextCell(const TFieldDef& def, QString text) {
  // A String field keeps at most its size in characters, as the platform's string fields do.
  if (def.DataType() == TFieldType::ftString && def.Size() > 0 && text.size() > def.Size()) text.truncate(def.Size());
  return Bytes(text.toUtf8());
}

}  // namespace

// For texts and blobs the view points into the row itself, so it holds only while the row stays in
// place and unchanged; ToCell makes a copy that outlives it. A NULL field answers the default view
// without reading its slot.
CellView ViewStored(const RowLayout& layout, const char* row, int field) {
  CellView v;
  if (layout.IsNull(row, field)) return v;
  v.null = false;
  const char* slot = row + layout.SlotOffset(field);
  switch (layout.Kind(field)) {
    case StorageKind::Int16: v.i = RowLayout::Load<int16_t>(slot); break;
    case StorageKind::Int32: v.i = RowLayout::Load<int32_t>(slot); break;
    case StorageKind::Int64:
    case StorageKind::Scaled: v.i = RowLayout::Load<int64_t>(slot); break;
    // Going through uint8_t keeps the byte from reading as negative where char is signed.
    case StorageKind::Bool: v.i = static_cast<uint8_t>(*slot); break;
    case StorageKind::Double: v.d = LoadDouble(slot); break;
    case StorageKind::Var: {
      uint32_t start = 0, length = 0;
      layout.VarSpan(row, field, start, length);
      v.p = row + start;
      v.n = length;
      break;
    }
  }
  return v;
}

// The view borrows the cell's bytes, so the cell must outlive it and keep them unchanged.
CellView ViewCell(const Cell& cell) {
  CellView v;
  v.null = cell.null;
  v.i = cell.i;
  v.d = cell.d;
  v.p = cell.bytes.constData();
  v.n = cell.bytes.size();
  return v;
}

Cell ToCell(const CellView& view) {
  Cell c;
  c.null = view.null;
  c.i = view.i;
  c.d = view.d;
  // Copies the bytes. Views of NULL or of a number in a row have no pointer, and their cell keeps
  // empty bytes.
  if (view.p) c.bytes = QByteArray(view.p, view.n);
  return c;
}

// The upper bound is the first day refused, so any time on 31/12/9999 still passes. Types that are
// not dates accept every double.
bool ValidDouble(TFieldType type, double value) {
  if (!IsDateType(type)) return true;
  return std::isfinite(value) && value >= kMinDateTime && value < kMaxDateTime;
}

QString DateTimeText(TFieldType type, double value) {
  if (type == TFieldType::ftTime) return TimeText(value);
  QString text = sysutils::DateToStr(value);
  // A whole value shows no time, so midnight reads as the date alone: 45000.25 gives 15/03/2023
  // 06:00:00, and 45000 just 15/03/2023.
  if (type != TFieldType::ftDate && value != std::trunc(value)) text += QLatin1Char(' ') + TimeText(value);
  return text;
}

QString ReadString(const TFieldDef& def, const CellView& v) {
  if (v.null) return QString();
  switch (KindOf(def)) {
    case StorageKind::Var:
      // Latin-1 maps each byte to the character of the same number, so any blob reads as text
      // without loss; WriteString does the reverse.
      if (def.DataType() == TFieldType::ftBlob) return QString::fromLatin1(v.p, v.n);
      return QString::fromUtf8(v.p, v.n);
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: return QString::number(v.i);
    case StorageKind::Bool: return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case StorageKind::Scaled: return ScaledText(v.i);
    case StorageKind::Double:
      return IsDateType(def.DataType()) ? DateTimeText(def.DataType(), v.d) : sysutils::FloatToStr(v.d);
  }
  return QString();
}

// NULL answers 0 before the type is looked at, so a NULL field raises nothing even where the type
// has no integer reading. Scaled, float and FMTBcd values round half away from zero, while a text
// must itself be an integer.
int64_t ReadLargeInt(const TFieldDef& def, const CellView& v) {
  if (v.null) return 0;
  switch (KindOf(def)) {
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: return v.i;
    case StorageKind::Scaled: return ScaledRound(v.i);
    case StorageKind::Double: {
      int64_t out = 0;
      if (IsDateType(def.DataType())) break;
      if (!RoundToInt64(v.d, out))
        throw EConvertError(QStringLiteral("O valor %1 do campo '%2' não cabe em um inteiro").arg(sysutils::FloatToStr(v.d), def.Name()));
      return out;
    }
    case StorageKind::Var:
      if (IsTextType(def.DataType())) return sysutils::StrToInt64(QString::fromUtf8(v.p, v.n));
      if (IsDecimalText(def.DataType())) {
        int64_t out = 0;
        const QString text = QString::fromUtf8(v.p, v.n);
        if (!RoundToInt64(sysutils::StrToFloat(text), out))
          throw EConvertError(QStringLiteral("O valor %1 do campo '%2' não cabe em um inteiro").arg(text, def.Name()));
        return out;
      }
      break;
    case StorageKind::Bool: break;
  }
  AccessError(def, "Integer");
}

// Narrows the 64-bit reading and raises rather than wrap: 3000000000 is refused.
int32_t ReadInteger(const TFieldDef& def, const CellView& v) {
  const int64_t value = ReadLargeInt(def, v);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EConvertError(QStringLiteral("O valor %1 do campo '%2' não cabe em um inteiro de 32 bits").arg(value).arg(def.Name()));
  return static_cast<int32_t>(value);
}

double ReadFloat(const TFieldDef& def, const CellView& v) {
  if (v.null) return 0;
  switch (KindOf(def)) {
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: return static_cast<double>(v.i);
    case StorageKind::Scaled: return static_cast<double>(v.i) / kScale;
    case StorageKind::Double: return v.d;
    case StorageKind::Var:
      if (IsTextType(def.DataType()) || IsDecimalText(def.DataType())) return sysutils::StrToFloat(QString::fromUtf8(v.p, v.n));
      break;
    case StorageKind::Bool: break;
  }
  AccessError(def, "Float");
}

double ReadDateTime(const TFieldDef& def, const CellView& v) {
  if (v.null) return 0;
  switch (KindOf(def)) {
    // A plain float field is taken as a day number as it stands.
    case StorageKind::Double: return v.d;
    case StorageKind::Var:
      // A text must start with a date, whose time is optional.
      if (IsTextType(def.DataType())) return ParseDateTimeText(TFieldType::ftDateTime, QString::fromUtf8(v.p, v.n));
      if (IsDecimalText(def.DataType())) return sysutils::StrToFloat(QString::fromUtf8(v.p, v.n));
      break;
    default: break;
  }
  AccessError(def, "DateTime");
}

bool ReadBoolean(const TFieldDef& def, const CellView& v) {
  if (v.null) return false;
  if (def.DataType() == TFieldType::ftBoolean) return v.i != 0;
  if (IsTextType(def.DataType())) {
    bool out = false;
    const QString text = QString::fromUtf8(v.p, v.n);
    if (!ParseBoolean(text, out)) throw EConvertError(QStringLiteral("'%1' não é um valor lógico válido").arg(text));
    return out;
  }
  AccessError(def, "Boolean");
}

QByteArray ReadBytes(const TFieldDef& def, const CellView& v) {
  // Here the type is checked before NULL, unlike in the other reads, so a field without a bytes
  // form raises even when it is NULL.
  if (KindOf(def) != StorageKind::Var || IsDecimalText(def.DataType())) AccessError(def, "Bytes");
  if (v.null) return QByteArray();
  return QByteArray(v.p, v.n);
}

// The order of the cases matters: texts and blobs leave before the test for an empty value, so in
// them an empty text is stored as empty and not as NULL.
Cell WriteString(const TFieldDef& def, const QString& value) {
  const TFieldType type = def.DataType();
  if (IsTextType(type)) return TextCell(def, value);
  if (type == TFieldType::ftBlob) {
    // A character above 0xFF has no single byte, and toLatin1 would replace it without notice.
    for (QChar c : value)
      if (c.unicode() > 0xFF)
        throw EConvertError(QStringLiteral("O texto tem caracteres que não cabem no campo binário '%1'").arg(def.Name()));
    return Bytes(value.toLatin1());
  }
  if (value.isEmpty()) return Cell();  // an empty text clears a field that is not text
  if (IsDecimalText(type)) {
    // The text is stored as typed, less the outer blanks, because going through the double would
    // lose digits.
    const QString text = sysutils::Trim(value);
    (void)sysutils::StrToFloat(text);  // refuses what is not a number
    return Bytes(text.toUtf8());
  }
  switch (KindOf(def)) {
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: return IntegerCell(def, sysutils::StrToInt64(value), value);
    case StorageKind::Scaled: {
      int64_t scaled = 0;
      // The exact reading goes first. What it refuses goes to the float parser, which raises for a
      // text that is no number, while ScaledCell raises for one that is too large.
      if (TryParseScaled(value, scaled)) return Value(scaled);
      return ScaledCell(def, sysutils::StrToFloat(value), value);  // exponents and the like
    }
    case StorageKind::Double:
      if (IsDateType(type)) return DateCell(def, ParseDateTimeText(type, value));
      return Value(sysutils::StrToFloat(value));
    case StorageKind::Bool: {
      bool b = false;
      if (!ParseBoolean(value, b)) throw EConvertError(QStringLiteral("'%1' não é um valor lógico válido").arg(value));
      return Value(static_cast<int64_t>(b));
    }
    case StorageKind::Var: break;
  }
  AccessError(def, "String");
}

// Date and Boolean fields take no integer. The text cut in TextCell applies to String fields only,
// so an FMTBcd keeps all its digits.
Cell WriteLargeInt(const TFieldDef& def, int64_t value) {
  switch (KindOf(def)) {
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: return IntegerCell(def, value, QString::number(value));
    case StorageKind::Scaled: return ScaledCell(def, static_cast<double>(value), QString::number(value));
    case StorageKind::Double:
      if (IsDateType(def.DataType())) break;
      return Value(static_cast<double>(value));
    case StorageKind::Var:
      if (IsTextType(def.DataType()) || IsDecimalText(def.DataType())) return TextCell(def, QString::number(value));
      break;
    case StorageKind::Bool: break;
  }
  AccessError(def, "Integer");
}

// Integer fields round half away from zero: 2.5 is stored as 3 and -2.5 as -3.
Cell WriteFloat(const TFieldDef& def, double value) {
  switch (KindOf(def)) {
    case StorageKind::Int16:
    case StorageKind::Int32:
    case StorageKind::Int64: {
      int64_t rounded = 0;
      // This stops only what int64 cannot hold; IntegerCell then applies the narrower range of the
      // field.
      if (!RoundToInt64(value, rounded)) RangeError(def, sysutils::FloatToStr(value), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
      return IntegerCell(def, rounded, sysutils::FloatToStr(value));
    }
    case StorageKind::Scaled: return ScaledCell(def, value, sysutils::FloatToStr(value));
    case StorageKind::Double:
      if (IsDateType(def.DataType())) return DateCell(def, value);
      return Value(value);
    case StorageKind::Var:
      if (IsTextType(def.DataType())) return TextCell(def, sysutils::FloatToStr(value));
      if (IsDecimalText(def.DataType())) return DecimalCell(def, value);
      break;
    case StorageKind::Bool: break;
  }
  AccessError(def, "Float");
}

// Integer, scaled and Boolean fields take no date. A float or FMTBcd field keeps the bare day
// number, without the range check of dates.
Cell WriteDateTime(const TFieldDef& def, double value) {
  const TFieldType type = def.DataType();
  if (IsDateType(type)) return DateCell(def, value);
  if (type == TFieldType::ftFloat) return Value(value);
  if (IsDecimalText(type)) return DecimalCell(def, value);
  if (IsTextType(type)) {
    // Checked before formatting, so that a text field gets no date outside the years 1 to 9999.
    if (!ValidDouble(TFieldType::ftDateTime, value))
      throw EConvertError(QStringLiteral("Data fora do intervalo válido no campo '%1'").arg(def.Name()));
    return TextCell(def, DateTimeText(TFieldType::ftDateTime, value));
  }
  AccessError(def, "DateTime");
}

Cell WriteBoolean(const TFieldDef& def, bool value) {
  if (def.DataType() == TFieldType::ftBoolean) return Value(static_cast<int64_t>(value));
  // These are words that ParseBoolean reads back.
  if (IsTextType(def.DataType())) return TextCell(def, value ? QStringLiteral("True") : QStringLiteral("False"));
  AccessError(def, "Boolean");
}

Cell WriteBytes(const TFieldDef& def, const QByteArray& value) {
  if (def.DataType() == TFieldType::ftBlob) return Bytes(value);
  // Goes through QString so that the size limit counts characters; bytes that are not valid UTF-8
  // become replacement characters.
  if (IsTextType(def.DataType())) return TextCell(def, QString::fromUtf8(value));
  AccessError(def, "Bytes");
}

}  // namespace dataset
