/*
 * Turns the values of packet records into the bytes of our rows in two steps: Check judges a value
 * and says how many variable bytes it needs, and Put converts it without judging again. Put
 * therefore relies on an earlier Check of the same value and on that much room at `var`. Fields
 * must be put in ascending order, because a variable field's slot holds only the end of its bytes
 * and their start is the end of the one before. Both steps share the scratch `digits_`, so one
 * RowValues must not serve two threads at once.
 */
#include "platform/dataset/packet/RowValues.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dataset/FieldValues.h"
#include "platform/dataset/packet/Cp1252.h"
#include "platform/dataset/packet/Values.h"
#include "platform/sysutils/DateUtils.h"

namespace dataset::binpacket {

namespace {

double FloatOf(const InField& f, const char* p) {
  return f.fixedBytes == 8 ? qFromLittleEndian<double>(p) : qFromLittleEndian<float>(p);
}

}  // namespace

const char* RowValues::Check(size_t f, const ValueRef& v, uint64_t& extra) const {
  const InField& field = fields_[f];
  extra = 0;
  switch (field.conv) {
    case Conv::UInt:
      // Only the eight-byte width can pass the int64_t that Put goes through; a narrower unsigned
      // value fits in it whatever its bits.
      if (field.fixedBytes == 8 && qFromLittleEndian<uint64_t>(v.p) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return "inteiro grande demais";
      return nullptr;
    case Conv::Money: {
      int64_t money = 0;
      return CurrencyFromDouble(FloatOf(field, v.p), money) ? nullptr : "valor monetário fora do intervalo";
    }
    case Conv::Bcd: {
      bool negative = false;
      int scale = 0;
      if (const char* problem = ParseBcd(v.p, negative, digits_, scale)) return problem;
      if (field.type == TFieldType::ftBCD) {
        int64_t scaled = 0;
        // BcdScaled refuses a nonzero digit past the fourth decimal: 1,23450 passes as 12345,
        // while 1,23456 does not.
        return BcdScaled(negative, digits_, scale, scaled) ? nullptr : "valor decimal que não cabe no campo";
      }
      // The text is built just to be measured; Put builds it again from the same bytes, so both
      // lengths agree. A value of -0,05 takes 5 bytes.
      extra = static_cast<uint64_t>(BcdText(negative, digits_, scale).size());
      return nullptr;
    }
    case Conv::Date: {
      const int32_t day = qFromLittleEndian<int32_t>(v.p);
      return day < kFirstDay || day > kLastDay ? "data fora do intervalo" : nullptr;
    }
    case Conv::Time: {
      const int32_t ms = qFromLittleEndian<int32_t>(v.p);
      return ms < 0 || ms >= kMsPerDay ? "hora fora do intervalo" : nullptr;
    }
    case Conv::Stamp: {
      const double ms = qFromLittleEndian<double>(v.p);
      // The finite test comes first because a NaN would slip through both comparisons. The upper
      // bound is the start of the day after kLastDay, so the whole last day is admitted.
      if (!std::isfinite(ms) || ms < static_cast<double>(kFirstDay) * kMsPerDay ||
          ms >= static_cast<double>(kLastDay + 1) * kMsPerDay || !ValidDouble(TFieldType::ftDateTime, StampToDateTime(ms)))
        return "data e hora fora do intervalo";
      return nullptr;
    }
    case Conv::SqlStamp: {
      const SqlStamp s = ReadSqlStamp(v.p);
      double date = 0;
      if (!sysutils::TryEncodeDate(s.year, s.month, s.day, date) || s.hour > 23 || s.minute > 59 || s.second > 59 || s.msec > 999)
        return "data e hora inválida";
      return nullptr;
    }
    case Conv::Ansi: extra = cp1252::Utf8Length(v.p, v.n); return nullptr;
    case Conv::Wide: {
      size_t length = 0;
      if (!WideLength(v.p, v.n, length)) return "texto UTF-16 inválido";
      extra = length;
      return nullptr;
    }
    case Conv::Bytes: extra = v.n; return nullptr;
    case Conv::Int:
    case Conv::Bool:
    case Conv::Float: return nullptr;
  }
  return nullptr;
}

void RowValues::Put(size_t f, const ValueRef& v, char* row, char*& var) const {
  const InField& field = fields_[f];
  const int index = static_cast<int>(f);
  char* slot = row + layout_.SlotOffset(index);
  switch (field.conv) {
    case Conv::Int:
    case Conv::UInt: {
      int64_t x = 0;
      const bool s = field.conv == Conv::Int;
      switch (field.fixedBytes) {
        // The sign matters when widening: the byte 0xFF becomes -1 as Int and 255 as UInt.
        case 1: x = s ? static_cast<int8_t>(v.p[0]) : static_cast<uint8_t>(v.p[0]); break;
        case 2: x = s ? qFromLittleEndian<int16_t>(v.p) : qFromLittleEndian<uint16_t>(v.p); break;
        case 4: x = s ? qFromLittleEndian<int32_t>(v.p) : qFromLittleEndian<uint32_t>(v.p); break;
        default: x = static_cast<int64_t>(qFromLittleEndian<uint64_t>(v.p)); break;
      }
      switch (layout_.Kind(index)) {
        case StorageKind::Int16: RowLayout::Store<int16_t>(slot, static_cast<int16_t>(x)); break;
        case StorageKind::Int32: RowLayout::Store<int32_t>(slot, static_cast<int32_t>(x)); break;
        default: RowLayout::Store<int64_t>(slot, x); break;
      }
      return;
    }
    case Conv::Bool: {
      bool on = false;
      for (uint32_t k = 0; k < field.fixedBytes; ++k) on = on || v.p[k] != 0;
      *slot = on ? 1 : 0;
      return;
    }
    case Conv::Float: StoreDouble(slot, FloatOf(field, v.p)); return;
    case Conv::Money: {
      int64_t money = 0;
      CurrencyFromDouble(FloatOf(field, v.p), money);
      RowLayout::Store<int64_t>(slot, money);
      return;
    }
    case Conv::Bcd: {
      bool negative = false;
      int scale = 0;
      // Parsed anew, since `digits_` holds whatever decimal was parsed last, perhaps another
      // field's.
      ParseBcd(v.p, negative, digits_, scale);
      if (field.type == TFieldType::ftBCD) {
        int64_t scaled = 0;
        BcdScaled(negative, digits_, scale, scaled);
        RowLayout::Store<int64_t>(slot, scaled);
        return;
      }
      const QByteArray text = BcdText(negative, digits_, scale);
      std::memcpy(var, text.constData(), static_cast<size_t>(text.size()));
      var += text.size();
      break;
    }
    case Conv::Date: StoreDouble(slot, static_cast<double>(qFromLittleEndian<int32_t>(v.p) - kDateDelta)); return;
    case Conv::Time: StoreDouble(slot, static_cast<double>(qFromLittleEndian<int32_t>(v.p)) / kMsPerDay); return;
    case Conv::Stamp: StoreDouble(slot, StampToDateTime(qFromLittleEndian<double>(v.p))); return;
    case Conv::SqlStamp: {
      const SqlStamp s = ReadSqlStamp(v.p);
      const double date = sysutils::EncodeDate(s.year, s.month, s.day);
      const double time = sysutils::EncodeTime(s.hour, s.minute, s.second, static_cast<int>(s.msec));
      // Before day zero the time counts away from zero: day -2 at 06:00 is -2.25, not -1.75.
      StoreDouble(slot, date < 0 ? date - time : date + time);
      return;
    }
    case Conv::Ansi: var = cp1252::ToUtf8(v.p, v.n, var); break;
    case Conv::Wide: var = WideToUtf8(v.p, v.n, var); break;
    case Conv::Bytes:
      if (v.n > 0) std::memcpy(var, v.p, v.n);
      var += v.n;
      break;
  }
  // Only the variable kinds get here; the fixed ones returned above, as EndSpan would overwrite
  // their slot.
  EndSpan(f, row, var);
}

char* RowValues::PutRow(const std::vector<ValueRef>& values, char* row) const {
  std::memset(row, 0, layout_.FixedSize());
  char* var = row + layout_.FixedSize();
  for (size_t f = 0; f < fields_.size(); ++f) {
    // Any nonzero bits make the field NULL here, so a caller that must tell kFieldNotChanged apart
    // does so before.
    if (values[f].bits != 0) PutNull(f, row, var);
    else Put(f, values[f], row, var);
  }
  return var;
}

}  // namespace dataset::binpacket
