// Writer of the client dataset engine's binary data packet (layout in BinaryPacket.h; sources and
// assumptions at the top of Reader.cpp). Every row is written as an unchanged record,
// without a change log: the file holds the content as it is, as a packet of a provider does.
//
// Texts go in Windows-1252, the code page of the Windows tool; a text field with a character that
// code page does not have goes in UTF-16 as a whole (type 10, or a "WideText" memo), so that
// nothing is lost. The encoding is tried optimistically: a field found not to fit is planned again
// and the packet written again from its start.
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/dataset/packet/BinaryPacket.h"
#include "platform/dataset/packet/Cp1252.h"
#include "platform/dataset/packet/Layout.h"
#include "platform/dataset/packet/Values.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

namespace {

using namespace binpacket;

// How a value is laid out in a record. Several field types share one form (String and Memo both
// start as Ansi), so code that must tell them apart looks at OutField::type too.
enum class Conv : uint8_t { Int16, Int32, Int64, Bool, Float, Money, Bcd, Date, Time, Stamp, SqlStamp, Ansi, Wide, Bytes };

// The plan of one field for a whole attempt. The field list and the records are both written from
// it, so it may change only between attempts, as Run does; otherwise the declared prefix and the
// one in the records would differ.
struct OutField {
  Conv conv = Conv::Bytes;
  TFieldType type = TFieldType::ftUnknown;
  int prefix = 0;              // bytes of the length prefix of a varying value
  uint64_t maxBytes = 0;       // longest varying value the prefix and WIDTH admit
  int width = 0;               // WIDTH of a text field (0: none written)
  int decimals = 0;            // DECIMALS of a BCD field
  bool growable = false;       // a String field whose width follows its values
};

// Why an encoding attempt stopped: the field must go in UTF-16, or needs room for a longer value.
struct Misfit {
  int field = -1;
  bool wide = false;
  // The encoded length that passed maxBytes; Run reads it only when `wide` is false.
  uint64_t bytes = 0;
};

void Put16(QByteArray& out, uint16_t v) {
  char b[2];
  qToLittleEndian<uint16_t>(v, b);
  out.append(b, 2);
}
void Put32(QByteArray& out, uint32_t v) {
  char b[4];
  qToLittleEndian<uint32_t>(v, b);
  out.append(b, 4);
}

// Declared noreturn, so callers need no return or fallback value after it.
[[noreturn]] void CannotWrite(const QString& problem) {
  throw sysutils::EDBClient(QStringLiteral("Não é possível gravar o pacote de dados: %1").arg(problem));
}

// The UTF-8 size is room enough for the result: a character takes one byte in the code page and at
// least one in UTF-8.
QByteArray AnsiName(const QString& name, const char* what) {
  const QByteArray utf8 = name.toUtf8();
  QByteArray out(utf8.size(), Qt::Uninitialized);
  char* end = cp1252::FromUtf8(utf8.constData(), static_cast<size_t>(utf8.size()), out.data());
  if (!end)
    CannotWrite(QStringLiteral("o %1 '%2' tem caracteres que a página de código Windows-1252 não tem").arg(QLatin1String(what), name));
  out.resize(end - out.constData());
  // The field list keeps a name's length in a single byte, hence the limit of 255. An empty name
  // is refused as well.
  if (out.isEmpty() || out.size() > 255) CannotWrite(QStringLiteral("o %1 '%2' tem mais de 255 bytes").arg(QLatin1String(what), name));
  return out;
}

// Writes a property up to its value: a length byte, the name, then the size and type words. The
// caller must append exactly the value these words announce.
void PutPropHead(QByteArray& out, const char* name, uint16_t size, uint16_t type) {
  const size_t n = std::strlen(name);
  out.append(static_cast<char>(n));
  out.append(name, static_cast<qsizetype>(n));
  Put16(out, size);
  Put16(out, type);
}
void PutNumberProp(QByteArray& out, const char* name, int value) {
  if (value <= 0xFFFF) {
    PutPropHead(out, name, 2, kUInt);
    Put16(out, static_cast<uint16_t>(value));
  } else {
    PutPropHead(out, name, 4, kInt);
    Put32(out, static_cast<uint32_t>(value));
  }
}
void PutTextProp(QByteArray& out, const char* name, const char* text) {
  // The size word of a varying value is the width of its length prefix, not the length of the
  // text: here one byte, so the text may have 255 bytes at most. No terminating zero is written.
  PutPropHead(out, name, 1, kZString | kVarying);
  const size_t n = std::strlen(text);
  out.append(static_cast<char>(n));
  out.append(text, static_cast<qsizetype>(n));
}

// 255 bytes still take a prefix of one byte, 256 take two and 65536 take four.
int PrefixFor(uint64_t bytes) { return bytes <= 0xFF ? 1 : bytes <= 0xFFFF ? 2 : 4; }
uint64_t PrefixLimit(int prefix) { return prefix == 4 ? std::numeric_limits<uint32_t>::max() : (uint64_t{1} << (8 * prefix)) - 1; }

// Sets the prefix and limit of a String field from its width.
void SizeText(OutField& f) {
  // Without a width there is no WIDTH property to keep to, so only the four-byte prefix limits the
  // value.
  if (f.width <= 0) {
    f.prefix = 4;
    f.maxBytes = PrefixLimit(4);
    return;
  }
  // A width counts characters, and UTF-16 takes two bytes for each unit. A width of 200 gives 200
  // bytes and a one-byte prefix in Ansi, but 400 bytes and a two-byte prefix in Wide, so this must
  // run again whenever `conv` or `width` changes.
  const uint64_t capacity = static_cast<uint64_t>(f.width) * (f.conv == Conv::Wide ? 2 : 1);
  f.prefix = PrefixFor(capacity);
  f.maxBytes = capacity;
}

// The first plan of a field assumes that its texts fit the code page and its declared size; Run
// corrects it when a value shows otherwise.
OutField Plan(const TFieldDef& def) {
  OutField f;
  f.type = def.DataType();
  switch (def.DataType()) {
    case TFieldType::ftString:
      f.conv = Conv::Ansi;
      f.width = def.Size();
      f.growable = true;
      SizeText(f);
      break;
    case TFieldType::ftMemo: f.conv = Conv::Ansi; f.prefix = 4; f.maxBytes = PrefixLimit(4); break;
    case TFieldType::ftBlob: f.conv = Conv::Bytes; f.prefix = 4; f.maxBytes = PrefixLimit(4); break;
    case TFieldType::ftSmallint: f.conv = Conv::Int16; break;
    case TFieldType::ftInteger: f.conv = Conv::Int32; break;
    case TFieldType::ftLargeint: f.conv = Conv::Int64; break;
    case TFieldType::ftBoolean: f.conv = Conv::Bool; break;
    case TFieldType::ftFloat: f.conv = Conv::Float; break;
    case TFieldType::ftCurrency: f.conv = Conv::Money; break;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: f.conv = Conv::Bcd; f.decimals = def.Size(); break;
    case TFieldType::ftDate: f.conv = Conv::Date; break;
    case TFieldType::ftTime: f.conv = Conv::Time; break;
    case TFieldType::ftDateTime: f.conv = Conv::Stamp; break;
    case TFieldType::ftTimeStamp: f.conv = Conv::SqlStamp; break;
    case TFieldType::ftUnknown: CannotWrite(QStringLiteral("tipo de campo desconhecido em '%1'").arg(def.Name()));
  }
  return f;
}

// Size word and type word of a field in the field list.
void TypeWords(const OutField& f, uint16_t& size, uint16_t& type) {
  switch (f.conv) {
    case Conv::Int16: size = 2, type = kInt; return;
    case Conv::Int32: size = 4, type = kInt; return;
    case Conv::Int64: size = 8, type = kInt; return;
    case Conv::Bool: size = 2, type = kBool; return;
    case Conv::Float:
    case Conv::Money: size = 8, type = kFloat; return;
    // The size word differs between the two decimal types, but a value takes kBcdBytes in the
    // record for both.
    case Conv::Bcd: size = f.type == TFieldType::ftBCD ? 18 : kBcdDigits, type = kBcd; return;
    case Conv::Date: size = 4, type = kDate; return;
    case Conv::Time: size = 4, type = kTime; return;
    case Conv::Stamp: size = 8, type = kTimeStamp; return;
    case Conv::SqlStamp: size = 16, type = kSqlTimeStamp; return;
    case Conv::Ansi:
    case Conv::Wide:
    case Conv::Bytes:
      // For varying values the size word is the prefix width that PutValue writes, so a plan with
      // another prefix needs a new field list too.
      size = static_cast<uint16_t>(f.prefix);
      if (f.type == TFieldType::ftString) type = (f.conv == Conv::Wide ? kUnicode : kZString) | kVarying;
      else type = kBytes | kVarying;
      return;
  }
}

// Each entry is the name, size word, type word, attributes, property count and properties. The
// properties are gathered apart in `props` because their count goes out before them.
QByteArray Metadata(const std::vector<TFieldDef>& defs, const std::vector<OutField>& plan) {
  QByteArray out;
  for (size_t i = 0; i < defs.size(); ++i) {
    const OutField& f = plan[i];
    const QByteArray name = AnsiName(defs[i].Name(), "nome de campo");
    out.append(static_cast<char>(name.size()));
    out.append(name);
    uint16_t size = 0, type = 0;
    TypeWords(f, size, type);
    Put16(out, size);
    Put16(out, type);
    Put16(out, 0);  // attributes
    QByteArray props;
    int count = 0;
    if (f.type == TFieldType::ftString && f.width > 0) PutNumberProp(props, "WIDTH", f.width), ++count;
    if (f.type == TFieldType::ftMemo) PutTextProp(props, "SUBTYPE", f.conv == Conv::Wide ? "WideText" : "Text"), ++count;
    if (f.type == TFieldType::ftBlob) PutTextProp(props, "SUBTYPE", "Binary"), ++count;
    if (f.conv == Conv::Money) PutTextProp(props, "SUBTYPE", "Money"), ++count;
    if (f.conv == Conv::Bcd) PutNumberProp(props, "DECIMALS", f.decimals), ++count;
    Put16(out, static_cast<uint16_t>(count));
    out.append(props);
  }
  Put16(out, 0);  // no dataset properties
  return out;
}

// ---- Decimals ----

// Our decimal text ("[-]digits[,digits]", also with "." or an exponent) as sign, digits without
// leading zeros and scale.
bool ParseDecimal(const char* p, size_t n, bool& negative, QByteArray& digits, int& scale) {
  // For example, "-012,50" gives a negative sign, the digits "1250" and scale 2.
  size_t i = 0;
  negative = false;
  digits.clear();
  scale = 0;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  bool fraction = false, any = false;
  for (; i < n; ++i) {
    const char c = p[i];
    if ((c == ',' || c == '.') && !fraction) {
      fraction = true;
      continue;
    }
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') return false;
    any = true;
    // Only zeros before the decimal sign are dropped. Those after it count in the scale and must
    // stay: "0,05" gives "05" with scale 2.
    if (digits.isEmpty() && c == '0' && !fraction) continue;
    digits.append(c);
    if (fraction) ++scale;
  }
  // A sign or a decimal mark alone is no number.
  if (!any) return false;
  if (i < n) {  // exponent
    ++i;
    bool minus = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) minus = p[i++] == '-';
    int exponent = 0;
    if (i == n) return false;
    for (; i < n; ++i) {
      // Testing the exponent before each further digit keeps it at 10009 at most, which rules out
      // overflow and bounds the zeros appended below.
      if (p[i] < '0' || p[i] > '9' || exponent > 1000) return false;
      exponent = exponent * 10 + (p[i] - '0');
    }
    // A positive exponent uses up decimals first and then appends zeros: "1,5e3" goes from scale 1
    // to -2 and becomes "1500" with scale 0. A negative one only raises the scale, so "5e-3" is
    // the digit "5" with scale 3, more decimals than digits.
    scale += minus ? exponent : -exponent;
    if (scale < 0) {
      digits.append(QByteArray(-scale, '0'));
      scale = 0;
    }
  }
  // Zeros that change nothing: at the end of the fraction, at the start of the whole.
  while (scale > 0 && digits.endsWith('0') && digits.size() > kBcdDigits) {
    // Zeros at the end of the fraction go only while there are more digits than a BCD value holds,
    // so "1,50" keeps both decimals.
    digits.chop(1);
    --scale;
  }
  while (digits.size() > scale && digits.startsWith('0')) digits.remove(0, 1);
  // Zero has no sign, whether its digits are all zeros or there are none; "-0" ends up not
  // negative.
  if (digits.count('0') == digits.size()) negative = false;
  return true;
}

// The 18 bytes of a BCD value.
void PutBcd(char* out, bool negative, const QByteArray& digits, int scale) {
  // The precision covers the scale, because ParseBcd refuses a scale beyond it, and is at least 1,
  // because zero may come without digits.
  const int precision = std::max<int>({static_cast<int>(digits.size()), scale, 1});
  // The clearing is needed twice: the digits are OR-ed in below, and ParseBcd refuses a nonzero
  // digit after the precision.
  std::memset(out, 0, kBcdBytes);
  out[0] = static_cast<char>(precision);
  out[1] = static_cast<char>(scale | (negative ? kBcdNegative : 0));
  // The digit "5" with scale 3 (0,005) has precision 3 and two leading zeros, so the 5 is the
  // third half-byte and the digit bytes start 0x00 0x50.
  const int lead = precision - static_cast<int>(digits.size());  // zeros before the digits
  for (int k = 0; k < static_cast<int>(digits.size()); ++k) {
    const int nibble = lead + k;
    const int d = digits[k] - '0';
    out[2 + nibble / 2] = static_cast<char>(out[2 + nibble / 2] | (nibble % 2 == 0 ? d << 4 : d));
  }
}

// ---- Texts ----

// UTF-8 to UTF-16LE; answers the end.
char* ToWide(const char* p, size_t n, char* out) {
  // The output needs at most two bytes for each byte of UTF-8, the case of plain ASCII; the room
  // TryEncode reserves for a record counts on that.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned char* end = s + n;
  while (s < end) {
    char32_t c = *s;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the value bits of the lead byte: five for a sequence of two bytes, four for three and
    // three for four.
    if (more) c &= (0x3F >> more);
    // Without this the loop below would read past the end of the text; with it `s` lands exactly
    // on `end`.
    if (end - s <= more) more = static_cast<int>(end - s) - 1;  // cut short: keep what is there
    for (int k = 1; k <= more; ++k) c = (c << 6) | (s[k] & 0x3F);
    s += more + 1;
    if (c >= 0x10000) {
      // A character beyond 16 bits becomes a surrogate pair: U+1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      c -= 0x10000;
      qToLittleEndian<char16_t>(static_cast<char16_t>(0xD800 + (c >> 10)), out);
      qToLittleEndian<char16_t>(static_cast<char16_t>(0xDC00 + (c & 0x3FF)), out + 2);
      out += 4;
    } else {
      qToLittleEndian<char16_t>(static_cast<char16_t>(c), out);
      out += 2;
    }
  }
  return out;
}

// ---- Encoding ----

// Streams the packet through a buffer of a few MiB; a field found not to fit its plan restarts it.
class Encoder {
 public:
  explicit Encoder(const Table& table) : table_(table) {
    plan_.reserve(table.Defs().size());
    for (const TFieldDef& d : table.Defs()) plan_.push_back(Plan(d));
    // The header holds the field count in 16 bits.
    if (table.Defs().size() > 0xFFFF) CannotWrite(QStringLiteral("campos demais (%1)").arg(table.Defs().size()));
  }

  void Run(const std::function<void(const char*, qsizetype)>& sink, const std::function<void()>& restart) {
    for (bool first = true;; first = false) {
      // The sink may already have taken chunks of the failed attempt, so `restart` must make it
      // forget them before the header comes again.
      if (!first) restart();
      Misfit misfit;
      if (TryEncode(sink, misfit)) return;
      OutField& f = plan_[misfit.field];
      if (misfit.wide) {
        // A field goes from Ansi to Wide and never back, so it can stop an attempt this way only
        // once. A memo already has the four-byte prefix and needs no new sizing.
        f.conv = Conv::Wide;
        if (f.type == TFieldType::ftString) SizeText(f);
      } else if (f.growable && f.width > 0) {
        // A value longer than the field's size: the width follows it.
        const uint64_t chars = f.conv == Conv::Wide ? (misfit.bytes + 1) / 2 : misfit.bytes;
        // The misfit was longer than the old limit, so the width grows each time and the attempts
        // come to an end. A value of 14 bytes in an Ansi field of width 10 sets it to 14; in
        // UTF-16, 28 bytes do the same.
        f.width = static_cast<int>(std::min<uint64_t>(chars, std::numeric_limits<int>::max()));
        SizeText(f);
      } else {
        // These fields already have the four-byte prefix, so there is no larger plan to try.
        CannotWrite(QStringLiteral("valor de %1 bytes no campo '%2'").arg(misfit.bytes).arg(table_.Defs()[misfit.field].Name()));
      }
    }
  }

 private:
  static constexpr size_t kChunk = 4 * 1024 * 1024;

  // Room for `bytes` more at the end of the buffer, handing what it holds to the sink first when
  // needed.
  char* Room(size_t bytes, const std::function<void(const char*, qsizetype)>& sink) {
    // The pointer returned holds until the next call, which may hand over or replace the buffer.
    // `used_` is not moved here: the caller adds what it really wrote.
    if (used_ + bytes > capacity_) {
      if (used_ > 0) sink(buffer_.get(), static_cast<qsizetype>(used_));
      used_ = 0;
      // The buffer grows only after it was emptied above, since Reserve does not carry its bytes
      // over.
      if (bytes > capacity_) {
        try {
          Reserve(bytes);
        } catch (const std::bad_alloc&) {
          CannotWrite(QStringLiteral("memória insuficiente para %1 bytes").arg(bytes));
        }
      }
    }
    return buffer_.get() + used_;
  }

  // A buffer of `bytes` at least, its old bytes dropped. Its bytes are never read before they are
  // written, so they are not cleared: a small packet then touches only the pages it fills.
  void Reserve(size_t bytes) {
    if (bytes <= capacity_) return;
    buffer_.reset(new char[bytes]);
    capacity_ = bytes;
  }

  bool TryEncode(const std::function<void(const char*, qsizetype)>& sink, Misfit& misfit) {
    Reserve(kChunk);
    // Drops what a failed attempt left in the buffer without handing it to the sink.
    used_ = 0;
    const QByteArray metadata = Metadata(table_.Defs(), plan_);
    // The offset of the first record has 16 bits in the header. When it does not fit, the flag
    // stays off and the field is zero.
    const bool withOffset = kHeaderSize + metadata.size() <= 0xFFFF;
    char* p = Room(kHeaderSize + static_cast<size_t>(metadata.size()), sink);
    std::memcpy(p, kBinaryPacketSignature, 4);
    qToLittleEndian<int32_t>(kVersionWritten, p + 4);
    qToLittleEndian<int32_t>(kHeaderSize, p + 8);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(plan_.size()), p + 12);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(table_.RowCount()), p + 14);
    qToLittleEndian<uint32_t>(kFlagMetadata | (withOffset ? kFlagDataOffset : 0), p + 18);
    qToLittleEndian<uint16_t>(withOffset ? static_cast<uint16_t>(kHeaderSize + metadata.size()) : 0, p + 22);
    std::memcpy(p + kHeaderSize, metadata.constData(), static_cast<size_t>(metadata.size()));
    used_ += kHeaderSize + static_cast<size_t>(metadata.size());

    const RowLayout& layout = table_.Layout();
    const int n = static_cast<int>(plan_.size());
    // Two status bits a field, four fields a byte, rounded up: five fields take two bytes.
    const size_t statusBytes = (plan_.size() + 3) / 4;
    // Besides its texts (at most twice their UTF-8 bytes), a record takes at most this much.
    const size_t overhead = 1 + statusBytes + plan_.size() * (4 + kBcdBytes);
    for (int r = 0; r < table_.RowCount(); ++r) {
      const char* row = table_.Row(r);
      const uint32_t rowLength = layout.RowLength(row);
      // Room for the whole record is taken at once, so PutValue can write without checking and
      // `start` and `bits` stay valid until the record is done.
      char* const start = Room(overhead + 2 * static_cast<size_t>(rowLength), sink);
      p = start;
      *p++ = 0;  // unchanged record
      char* bits = p;
      std::memset(bits, 0, statusBytes);
      p += statusBytes;
      // A variable slot holds only where its bytes end, counted from the row's start; they begin
      // where the previous variable field ended, and the first ones right after the fixed part.
      uint32_t varStart = layout.FixedSize();
      for (int f = 0; f < n; ++f) {
        const char* slot = row + layout.SlotOffset(f);
        const char* varBytes = nullptr;
        uint32_t varLength = 0;
        // Done before the NULL test, so that `varStart` follows the slots of NULL fields too.
        if (layout.Kind(f) == StorageKind::Var) {
          const uint32_t varEnd = RowLayout::Load<uint32_t>(slot);
          varBytes = row + varStart;
          varLength = varEnd - varStart;
          varStart = varEnd;
        }
        if (layout.IsNull(row, f)) {
          // Field 5, for example, has its bits in byte 1, shifted left by 2. A NULL field puts no
          // value bytes in the record.
          bits[f >> 2] = static_cast<char>(bits[f >> 2] | (kFieldNull << ((f & 3) * 2)));
          continue;
        }
        p = PutValue(f, plan_[f], slot, varBytes, varLength, p, misfit);
        if (!p) return false;
      }
      // Counts just the bytes written; the rest of the generous room goes to the next record.
      used_ += static_cast<size_t>(p - start);
    }
    if (used_ > 0) sink(buffer_.get(), static_cast<qsizetype>(used_));
    used_ = 0;
    return true;
  }

  // Writes one value at `p` and answers its end, or nullptr with `misfit` filled when the plan
  // does not suit it, which ends the attempt.
  char* PutValue(int index, const OutField& f, const char* slot, const char* varBytes, uint32_t varLength, char* p,
                 Misfit& misfit) {
    switch (f.conv) {
      case Conv::Int16: qToLittleEndian<int16_t>(RowLayout::Load<int16_t>(slot), p); return p + 2;
      case Conv::Int32: qToLittleEndian<int32_t>(RowLayout::Load<int32_t>(slot), p); return p + 4;
      case Conv::Int64: qToLittleEndian<int64_t>(RowLayout::Load<int64_t>(slot), p); return p + 8;
      case Conv::Bool: qToLittleEndian<uint16_t>(*slot ? 1 : 0, p); return p + 2;
      case Conv::Float: qToLittleEndian<double>(LoadDouble(slot), p); return p + 8;
      case Conv::Money: qToLittleEndian<double>(CurrencyToDouble(RowLayout::Load<int64_t>(slot)), p); return p + 8;
      case Conv::Bcd: {
        bool negative = false;
        int scale = 0;
        if (f.type == TFieldType::ftBCD) {
          const int64_t v = RowLayout::Load<int64_t>(slot);
          // The magnitude is taken in unsigned arithmetic, because negating the lowest int64_t
          // would overflow.
          const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          // The remainder is padded to four digits to keep its place: -12345 becomes "-1,2345" and
          // 5 becomes "0,0005".
          QByteArray text = QByteArray::number(a / 10000) + QByteArray::number(a % 10000).rightJustified(4, '0');
          text.insert(text.size() - 4, ',');
          if (v < 0) text.prepend('-');
          ParseDecimal(text.constData(), static_cast<size_t>(text.size()), negative, digits_, scale);
          // Decimals beyond the field's own go only while they are zeros, so no value changes:
          // with two decimals, 1,5000 goes as "150" with scale 2, while 1,2345 keeps all four.
          while (scale > std::max(f.decimals, 0) && digits_.endsWith('0')) {
            digits_.chop(1);
            --scale;
          }
          while (digits_.size() > scale && digits_.startsWith('0')) digits_.remove(0, 1);
        } else if (!ParseDecimal(varBytes, varLength, negative, digits_, scale)) {
          CannotWrite(QStringLiteral("o valor '%1' do campo '%2' não é um número")
                          .arg(QString::fromUtf8(varBytes, varLength), table_.Defs()[index].Name()));
        }
        // The scale is tested on its own because it can pass the limit with few digits: "1e-100"
        // has one digit and scale 100.
        if (digits_.size() > kBcdDigits || scale > kBcdDigits)
          CannotWrite(QStringLiteral("o valor '%1' do campo '%2' tem mais de %3 dígitos")
                          .arg(QString::fromUtf8(varBytes, varLength), table_.Defs()[index].Name())
                          .arg(kBcdDigits));
        PutBcd(p, negative, digits_, scale);
        return p + kBcdBytes;
      }
      case Conv::Date:
        // Truncating, not rounding down, finds the day before day zero as well, where the time
        // counts away from zero: -2.25 belongs to day -2.
        qToLittleEndian<int32_t>(static_cast<int32_t>(std::trunc(LoadDouble(slot))) + kDateDelta, p);
        return p + 4;
      case Conv::Time: {
        int h = 0, m = 0, s = 0, ms = 0;
        sysutils::DecodeTime(LoadDouble(slot), h, m, s, ms);
        qToLittleEndian<int32_t>(((h * 60 + m) * 60 + s) * 1000 + ms, p);
        return p + 4;
      }
      case Conv::Stamp: {
        const double d = LoadDouble(slot);
        int h = 0, m = 0, s = 0, ms = 0;
        sysutils::DecodeTime(d, h, m, s, ms);
        // The day and the time are split and joined again because the packet counts milliseconds
        // steadily forward, while our value turns its fraction around before day zero.
        const double day = std::trunc(d) + kDateDelta;
        qToLittleEndian<double>(day * kMsPerDay + (((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms), p);
        return p + 8;
      }
      case Conv::SqlStamp: {
        const double d = LoadDouble(slot);
        int year = 0, month = 0, day = 0, h = 0, m = 0, s = 0, ms = 0;
        sysutils::DecodeDate(d, year, month, day);
        sysutils::DecodeTime(d, h, m, s, ms);
        qToLittleEndian<int16_t>(static_cast<int16_t>(year), p);
        const uint16_t parts[5] = {static_cast<uint16_t>(month), static_cast<uint16_t>(day), static_cast<uint16_t>(h),
                                   static_cast<uint16_t>(m), static_cast<uint16_t>(s)};
        // The same offsets as ReadSqlStamp: the year at 0, these five words from 2 to 10 and the
        // milliseconds at 12.
        for (int k = 0; k < 5; ++k) qToLittleEndian<uint16_t>(parts[k], p + 2 + 2 * k);
        qToLittleEndian<uint32_t>(static_cast<uint32_t>(ms), p + 12);
        return p + 16;
      }
      case Conv::Ansi:
      case Conv::Wide:
      case Conv::Bytes: {
        // The value goes after the space of its prefix, which is filled last because the length is
        // known only once the text is converted.
        char* value = p + f.prefix;
        char* end = nullptr;
        if (f.conv == Conv::Ansi) {
          end = cp1252::FromUtf8(varBytes, varLength, value);
          if (!end) {
            misfit.field = index;
            misfit.wide = true;
            return nullptr;
          }
        } else if (f.conv == Conv::Wide) {
          end = ToWide(varBytes, varLength, value);
        } else {
          if (varLength > 0) std::memcpy(value, varBytes, varLength);
          end = value + varLength;
        }
        const uint64_t length = static_cast<uint64_t>(end - value);
        // Tested before the prefix is written, so the casts below lose nothing. The limit may be
        // tighter than the prefix: a width of 10 admits 10 bytes, though one byte could count 255.
        if (length > f.maxBytes) {
          misfit.field = index;
          misfit.bytes = length;
          return nullptr;
        }
        switch (f.prefix) {
          case 1: *p = static_cast<char>(length); break;
          case 2: qToLittleEndian<uint16_t>(static_cast<uint16_t>(length), p); break;
          default: qToLittleEndian<uint32_t>(static_cast<uint32_t>(length), p); break;
        }
        return end;
      }
    }
    return p;
  }

  const Table& table_;
  // One plan for each field, in the order of the table's definitions; Misfit::field indexes both.
  std::vector<OutField> plan_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  // Bytes in the buffer not yet handed to the sink.
  size_t used_ = 0;
  QByteArray digits_;
};

}  // namespace

// The sink gets the packet in consecutive chunks, and `restart` is called before each new attempt.
// An exception can come after some chunks were delivered, so the output is complete only when this
// returns.
void WriteBinaryPacket(const Table& table, const std::function<void(const char*, qsizetype)>& sink,
                       const std::function<void()>& restart) {
  Encoder(table).Run(sink, restart);
}

QByteArray EncodeBinaryPacket(const Table& table) {
  QByteArray out;
  // Clearing on restart leaves only the bytes of the attempt that succeeded.
  Encoder(table).Run([&out](const char* p, qsizetype n) { out.append(p, n); }, [&out] { out.clear(); });
  return out;
}

}  // namespace dataset
