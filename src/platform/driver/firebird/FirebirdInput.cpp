#include "platform/driver/firebird/FirebirdInput.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/driver/firebird/FirebirdConnection.h"

namespace driver::fb {

namespace {

constexpr unsigned kMaxVarying = 32765;
constexpr unsigned kSegment = 32768;

// Room for a text of `length` bytes, rounded up so that texts of similar length share one
// message layout and the layout is not rebuilt on every run.
unsigned RoomFor(unsigned length) {
  unsigned room = 32;
  while (room < length) room *= 2;
  return room > kMaxVarying ? kMaxVarying : room;
}

ISC_TIMESTAMP ToTimestamp(double value) {
  double days = std::floor(value);
  auto ticks = static_cast<int64_t>(std::llround((value - days) * 864000000.0));
  if (ticks >= 864000000) {
    ticks -= 864000000;
    days += 1;
  }
  ISC_TIMESTAMP ts;
  // The client counts days from 17/11/1858, the platform from 30/12/1899.
  ts.timestamp_date = static_cast<ISC_DATE>(days) + 15018;
  ts.timestamp_time = static_cast<ISC_TIME>(ticks);
  return ts;
}

QString TextOf(const TParam& p) {
  switch (p.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint: return QString::number(p.Value().toLongLong());
    default: return p.Value().toString();
  }
}

bool IsText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// The shape in which a number, a real or a date goes as it is, converted by the server to what
// its '?' needs; nullopt for a value that goes as text.
std::optional<ItemShape> ValueShape(TFieldType type) {
  switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean: return ItemShape{SQL_INT64, 0, 8, 0, 0};
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return ItemShape{SQL_DOUBLE, 0, 8, 0, 0};
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return ItemShape{SQL_TIMESTAMP, 0, 8, 0, 0};
    default: return std::nullopt;
  }
}

// The shape in which a text of `length` bytes goes to a parameter described as `d`.
ItemShape TextShape(const ItemShape& d, unsigned length, unsigned textCharSet) {
  // A text that fits a message goes inline and the server makes the blob: creating and closing a
  // blob of our own would cost two more round trips per value.
  if (d.type == SQL_BLOB && length <= kMaxVarying) return {SQL_VARYING, 0, RoomFor(length), 0, textCharSet};
  if (d.type == SQL_BLOB) {
    ItemShape w = d;
    w.length = sizeof(ISC_QUAD);
    return w;
  }
  // Longer than any text column: it goes as a text blob and the server says whether it fits.
  if (length > kMaxVarying) return {SQL_BLOB, isc_blob_text, sizeof(ISC_QUAD), 0, textCharSet};
  const unsigned room = IsText(d.type) && d.length >= length ? d.length : RoomFor(length);
  return {SQL_VARYING, 0, room, 0, IsText(d.type) ? d.charSet : textCharSet};
}

// Writes the text as a blob of its own, created in `tra`; its id goes to `at`.
void WriteBlob(FirebirdConnection& conn, Firebird::ITransaction* tra, const QByteArray& text, unsigned char* at) {
  auto* st = conn.Status();
  ISC_QUAD id{};
  Ref<Firebird::IBlob> blob(conn.Attachment()->createBlob(st, tra, &id, 0, nullptr));
  conn.Check();
  const char* data = text.constData();
  auto left = static_cast<unsigned>(text.size());
  while (left > 0 && !Failed(st)) {
    const unsigned chunk = left < kSegment ? left : kSegment;
    blob->putSegment(st, chunk, data);
    data += chunk;
    left -= chunk;
  }
  if (Failed(st)) {
    sysutils::EDatabaseError error = conn.ErrorOf(st);
    EndQuietly(blob, kCancelBlob);
    throw error;
  }
  if (!End(blob, st, kCloseBlob)) conn.Raise(st);
  std::memcpy(at, &id, sizeof id);
}

}  // namespace

void FirebirdInput::Release() {
  bound_.reset();
  server_.reset();
  described_.clear();
  shapes_.clear();
  want_.clear();
}

bool FirebirdInput::HoldsText(int index, qsizetype chars, qsizetype bytes) const {
  const ItemShape& d = described_[index];
  if (!IsText(d.type) || bytes > static_cast<qsizetype>(d.length)) return false;
  // The length is in bytes; the server counts the characters of a multi-byte set against it.
  const unsigned set = d.charSet & 0xFF;
  const qsizetype perChar = set == 4 ? 4 : set == 3 ? 3 : 1;  // UTF8, UNICODE_FSS
  return chars <= static_cast<qsizetype>(d.length) / perChar;
}

TFieldType FirebirdInput::FieldType(int index) const {
  const ItemShape& d = described_[index];
  return FieldTypeOf(d.type, d.subType, d.scale);
}

void FirebirdInput::Describe(FirebirdConnection& conn, Ref<Firebird::IMessageMetadata> server) {
  Release();
  server_ = std::move(server);
  auto* st = conn.Status();
  const unsigned n = server_->getCount(st);
  conn.Check();
  described_.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    described_[i] = ShapeOf(server_.get(), st, i);
    conn.Check();
  }
  shapes_.assign(n, ItemShape{});
  want_.assign(n, ItemShape{});
  text_.resize(n);
  offsets_.assign(n, 0);
  nullOffsets_.assign(n, 0);
}

void FirebirdInput::Bind(FirebirdConnection& conn, Firebird::ITransaction* tra, const std::vector<const TParam*>& values,
                         const std::vector<QString>& names) {
  const size_t n = described_.size();
  if (values.size() != n)
    throw conn.ErrorOf(QStringLiteral("O comando espera %1 parâmetro(s) e recebeu %2").arg(n).arg(values.size()));
  if (n == 0) return;
  ChooseShapes(conn, values, names);
  if (bound_ == nullptr || want_ != shapes_) BuildMessage(conn);
  WriteValues(conn, tra, values);
}

void FirebirdInput::ChooseShapes(FirebirdConnection& conn, const std::vector<const TParam*>& values,
                                 const std::vector<QString>& names) {
  const unsigned textCharSet = CharSetId(conn.Codec());
  for (size_t i = 0; i < values.size(); ++i) {
    const TParam& p = *values[i];
    const ItemShape& d = described_[i];
    if (p.IsNull()) {
      want_[i] = d;
      continue;
    }
    // A blob parameter takes every value as text.
    if (d.type != SQL_BLOB) {
      if (const std::optional<ItemShape> shape = ValueShape(p.DataType())) {
        want_[i] = *shape;
        continue;
      }
    }
    try {
      text_[i] = conn.Codec().Encode(TextOf(p));
    } catch (const sysutils::Exception& e) {
      throw conn.ErrorOf(QStringLiteral("Parâmetro '%1': %2").arg(names[i], e.Message()));
    }
    want_[i] = TextShape(d, static_cast<unsigned>(text_[i].size()), textCharSet);
  }
}

void FirebirdInput::BuildMessage(FirebirdConnection& conn) {
  const auto n = static_cast<unsigned>(want_.size());
  auto* st = conn.Status();
  Ref<Firebird::IMetadataBuilder> builder(server_->getBuilder(st));
  conn.Check();
  for (unsigned i = 0; i < n; ++i) {
    const ItemShape& w = want_[i];
    builder->setType(st, i, w.type | 1u);
    builder->setSubType(st, i, w.subType);
    builder->setLength(st, i, w.length);
    builder->setScale(st, i, w.scale);
    builder->setCharSet(st, i, w.charSet);
    conn.Check();
  }
  Ref<Firebird::IMessageMetadata> meta(builder->getMetadata(st));
  conn.Check();
  bound_ = std::move(meta);
  shapes_ = want_;
  Firebird::IMessageMetadata* built = bound_.get();
  buffer_.assign(built->getMessageLength(st), 0);
  for (unsigned i = 0; i < n; ++i) {
    offsets_[i] = built->getOffset(st, i);
    nullOffsets_[i] = built->getNullOffset(st, i);
  }
  conn.Check();
}

void FirebirdInput::WriteValues(FirebirdConnection& conn, Firebird::ITransaction* tra,
                                const std::vector<const TParam*>& values) {
  unsigned char* buf = buffer_.data();
  for (size_t i = 0; i < values.size(); ++i) {
    const TParam& p = *values[i];
    unsigned char* at = buf + offsets_[i];
    const short flag = p.IsNull() ? -1 : 0;
    std::memcpy(buf + nullOffsets_[i], &flag, sizeof flag);
    if (p.IsNull()) continue;
    switch (shapes_[i].type) {
      case SQL_INT64: {
        const int64_t v = p.Value().toLongLong();
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case SQL_DOUBLE: {
        const double v = p.Value().toDouble();
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP v = ToTimestamp(p.Value().toDouble());
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case SQL_VARYING: {
        const auto length = static_cast<uint16_t>(text_[i].size());
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, text_[i].constData(), length);
        break;
      }
      case SQL_BLOB: WriteBlob(conn, tra, text_[i], at); break;
      default:
        // A NULL-shaped slot only ever carries NULL.
        break;
    }
  }
}

}  // namespace driver::fb
