/*
 * Turns a table into one packet of bytes and back, keeping the rows in the form they have in
 * memory. Writing walks the table twice: first to total the length that the header carries, then
 * to pass header, field definitions and rows through a ChunkWriter, whose CRC ends the packet.
 * Reading goes from the cheap checks to the detailed ones: size, header, CRC, field definitions,
 * then row after row with CheckRow. A problem ends in Refuse, which throws, so a table is returned
 * only once the whole packet has passed.
 */
#include "platform/dataset/packet/LegacyPacket.h"

#include <zlib.h>

#include <QUtf8StringView>
#include <QtEndian>
#include <cstring>
#include <limits>

#include "platform/dataset/FieldValues.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/dataset/packet/PacketReader.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"

namespace dataset {

namespace {

constexpr qsizetype kHeaderSize = 28;
constexpr qsizetype kCrcSize = 4;
constexpr qsizetype kMinFieldDefSize = 1 + 4 + 2 + 1;  // a name has at least one byte
constexpr qsizetype kChunk = 256 * 1024;

struct TypeCode {
  TFieldType type;
  uint8_t code;
};
// Both directions search this table. The codes are stored in files, so renumbering an entry would
// make existing packets read as other types.
constexpr TypeCode kTypeCodes[] = {
    {TFieldType::ftString, 1},   {TFieldType::ftMemo, 2},      {TFieldType::ftSmallint, 3},
    {TFieldType::ftInteger, 4},  {TFieldType::ftLargeint, 5},  {TFieldType::ftFloat, 6},
    {TFieldType::ftCurrency, 7}, {TFieldType::ftBCD, 8},       {TFieldType::ftFMTBcd, 9},
    {TFieldType::ftDate, 10},    {TFieldType::ftTime, 11},     {TFieldType::ftDateTime, 12},
    {TFieldType::ftTimeStamp, 13}, {TFieldType::ftBoolean, 14}, {TFieldType::ftBlob, 15},
};

uint8_t CodeOf(TFieldType type) {
  for (const auto& tc : kTypeCodes)
    if (tc.type == type) return tc.code;
  // 0 is no entry's code, so TypeOf finds nothing for it.
  return 0;
}

// Leaves `type` untouched when the code is not listed.
bool TypeOf(uint8_t code, TFieldType& type) {
  for (const auto& tc : kTypeCodes)
    if (tc.code == code) {
      type = tc.type;
      return true;
    }
  return false;
}

// Continues a running sum: feeding the bytes chunk by chunk gives the same result as one call over
// all of them. The writer does the former, the reader the latter.
uint32_t Crc(uint32_t crc, const char* data, qsizetype length) {
  return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<size_t>(length)));
}

// ---- Writing ----

// Collects the packet in chunks, keeping the CRC of everything passed on.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::function<void(const char*, qsizetype)> sink) : sink_(std::move(sink)) {
    buf_.reserve(kChunk);
  }
  template <typename T>
  void PutLE(T value) {
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    Put(bytes, sizeof(T));
  }
  void Put(const char* data, qsizetype length) {
    // Flushing first keeps the bytes in order, also when the new piece then bypasses the buffer.
    // With 200 KiB held, a piece of 100 KiB sends the 200 out and is itself held; one of 300 KiB
    // follows them directly.
    if (buf_.size() + length > kChunk) Flush();
    if (length >= kChunk) {
      Emit(data, length);
      return;
    }
    buf_.append(data, length);
  }
  void Flush() {
    if (!buf_.isEmpty()) Emit(buf_.constData(), buf_.size());
    // Unlike clear(), resize(0) keeps the reserved memory for the next chunk.
    buf_.resize(0);
  }
  // Bytes still in the buffer are not counted yet, so call Flush before this.
  uint32_t CrcSoFar() const { return crc_; }

 private:
  void Emit(const char* data, qsizetype length) {
    crc_ = Crc(crc_, data, length);
    sink_(data, length);
  }
  std::function<void(const char*, qsizetype)> sink_;
  QByteArray buf_;
  uint32_t crc_ = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
};

}  // namespace

void WriteLegacyPacket(const Table& table, const std::function<void(const char*, qsizetype)>& sink) {
  const auto& defs = table.Defs();
  std::vector<QByteArray> names;
  names.reserve(defs.size());
  // The length stands in the header, ahead of what it measures, so it is totalled before anything
  // is written. Fields named ID and NOME give 28 + 4 + (7 + 2) + (7 + 4) = 52 bytes, plus the
  // rows.
  uint64_t length = kHeaderSize + kCrcSize;
  for (const auto& d : defs) {
    names.push_back(d.Name().toUtf8());
    // The name length is stored in 16 bits. Throwing here comes before the first call of the sink.
    if (names.back().size() > std::numeric_limits<uint16_t>::max())
      throw sysutils::EDBClient(QStringLiteral("Nome de campo longo demais: '%1'").arg(d.Name().left(40)));
    length += kMinFieldDefSize - 1 + static_cast<uint64_t>(names.back().size());
  }
  const RowLayout& layout = table.Layout();
  for (int r = 0; r < table.RowCount(); ++r) length += layout.RowLength(table.Row(r));

  ChunkWriter out(sink);
  out.Put(kLegacyPacketMagic, sizeof kLegacyPacketMagic);
  out.PutLE<uint16_t>(kLegacyPacketVersion);
  out.PutLE<uint16_t>(0);
  out.PutLE<uint64_t>(length);
  out.PutLE<uint32_t>(static_cast<uint32_t>(defs.size()));
  out.PutLE<uint32_t>(static_cast<uint32_t>(table.RowCount()));
  for (size_t i = 0; i < defs.size(); ++i) {
    out.PutLE<uint8_t>(CodeOf(defs[i].DataType()));
    out.PutLE<int32_t>(defs[i].Size());
    out.PutLE<uint16_t>(static_cast<uint16_t>(names[i].size()));
    out.Put(names[i].constData(), names[i].size());
  }
  for (int r = 0; r < table.RowCount(); ++r) {
    const char* row = table.Row(r);
    out.Put(row, layout.RowLength(row));
  }
  out.Flush();
  char crc[4];
  qToLittleEndian<uint32_t>(out.CrcSoFar(), crc);
  // Goes straight to the sink, since the sum does not cover itself.
  sink(crc, 4);
}

namespace {

[[noreturn]] void Refuse(const QString& source, const QString& problem) { RefusePacket(source, problem); }

bool AllZero(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Answers the problem with one stored row, or an empty text when it is sound.
QString CheckRow(const std::vector<TFieldDef>& defs, const RowLayout& layout, const char* row, qsizetype available,
                 uint32_t& length) {
  // With 10 fields, the last bitmap byte shifted right by 2 must be 0; a multiple of 8 leaves no
  // spare bits to check.
  const int n = layout.FieldCount();
  // Bits past the last field stay clear.
  if (n % 8 != 0 && (static_cast<uint8_t>(row[layout.BitmapBytes() - 1]) >> (n % 8)) != 0)
    return QStringLiteral("mapa de nulos inválido");
  // Taken from the row's own bytes, so it is checked against the bytes available before anything
  // past the fixed part is read.
  length = layout.RowLength(row);
  if (length < layout.FixedSize() || length > available) return QStringLiteral("tamanho %1 fora do pacote").arg(length);
  // A variable slot holds the offset, from the row's start, where its value ends; the value begins
  // where the previous one ended. With a fixed part of 16 bytes, ends of 20, 20 and 27 mean values
  // of 4, 0 and 7 bytes, and a row length of 27.
  uint32_t varEnd = layout.FixedSize();
  for (int f = 0; f < n; ++f) {
    const bool null = layout.IsNull(row, f);
    const char* slot = row + layout.SlotOffset(f);
    const StorageKind kind = layout.Kind(f);
    if (kind == StorageKind::Var) {
      const uint32_t end = RowLayout::Load<uint32_t>(slot);
      if (end < varEnd || end > length) return QStringLiteral("campo '%1' com tamanho inválido").arg(defs[f].Name());
      if (null && end != varEnd) return QStringLiteral("campo nulo '%1' com conteúdo").arg(defs[f].Name());
      const TFieldType type = defs[f].DataType();
      if (type != TFieldType::ftBlob && !QUtf8StringView(row + varEnd, end - varEnd).isValidUtf8())
        return QStringLiteral("texto inválido (UTF-8) no campo '%1'").arg(defs[f].Name());
      // These decimals are stored as text. The parsed number is discarded; only whether it parses
      // matters.
      double number = 0;
      if (type == TFieldType::ftFMTBcd && !null &&
          !sysutils::TryStrToFloat(QString::fromUtf8(row + varEnd, end - varEnd), number))
        return QStringLiteral("número decimal inválido no campo '%1'").arg(defs[f].Name());
      varEnd = end;
      continue;
    }
    if (null) {
      // Compares bytes, not values: a null double holding negative zero is refused too.
      if (!AllZero(slot, SlotSize(kind))) return QStringLiteral("campo nulo '%1' com conteúdo").arg(defs[f].Name());
    } else if (kind == StorageKind::Bool) {
      if (static_cast<uint8_t>(*slot) > 1) return QStringLiteral("valor lógico inválido no campo '%1'").arg(defs[f].Name());
    } else if (kind == StorageKind::Double) {
      if (!ValidDouble(defs[f].DataType(), LoadDouble(slot)))
        return QStringLiteral("data fora do intervalo no campo '%1'").arg(defs[f].Name());
    }
  }
  // The last value must end exactly at the row's end. Without variable fields, the length must
  // equal the fixed part.
  if (varEnd != length) return QStringLiteral("tamanho inconsistente");
  return QString();
}

}  // namespace

std::shared_ptr<Table> DecodeLegacyPacket(Buffer bytes, const QString& source) {
  const qsizetype size = static_cast<qsizetype>(bytes.Size());
  // Makes the header and CRC reads below stay inside the buffer.
  if (size < kHeaderSize + kCrcSize)
    Refuse(source, QStringLiteral("arquivo truncado (%1 bytes, menor que o cabeçalho)").arg(size));

  PacketReader header(bytes.Data(), kHeaderSize, source);
  header.Take(sizeof kLegacyPacketMagic, "assinatura");
  const uint16_t version = header.Get<uint16_t>("versão");
  // Tested before the remaining header fields, so that a newer packet is reported as such and not
  // as damaged.
  if (version == 0 || version > kLegacyPacketVersion)
    Refuse(source, QStringLiteral("versão %1 do formato não suportada (esta versão lê até a %2)").arg(version).arg(kLegacyPacketVersion));
  const uint16_t flags = header.Get<uint16_t>("sinalizadores");
  if (flags != 0) Refuse(source, QStringLiteral("sinalizadores desconhecidos (%1)").arg(flags));
  const uint64_t declared = header.Get<uint64_t>("tamanho");
  if (declared > static_cast<uint64_t>(size))
    Refuse(source, QStringLiteral("arquivo truncado (%1 de %2 bytes)").arg(size).arg(declared));
  // The larger case has already been refused, so the subtraction in the message cannot wrap
  // around.
  if (declared < static_cast<uint64_t>(size))
    Refuse(source, QStringLiteral("%1 bytes a mais após o fim do pacote").arg(static_cast<uint64_t>(size) - declared));
  const qsizetype crcAt = size - kCrcSize;
  const uint32_t stored = qFromLittleEndian<uint32_t>(bytes.Data() + crcAt);
  if (Crc(static_cast<uint32_t>(crc32_z(0, nullptr, 0)), bytes.Data(), crcAt) != stored)
    Refuse(source, QStringLiteral("a soma de verificação (CRC-32) não confere: o arquivo foi alterado ou está danificado"));

  // From here on the bytes are what was written; the checks below guard against packets built
  // to look sound.
  PacketReader in(bytes.Data(), static_cast<size_t>(crcAt), source);
  // Skips the 20 bytes checked above, up to the two counts. This reader ends before the CRC, so no
  // field or row can run into it.
  in.Take(kHeaderSize - 8, "cabeçalho");
  const uint32_t fieldCount = in.Get<uint32_t>("número de campos");
  const uint32_t rowCount = in.Get<uint32_t>("número de registros");
  if (fieldCount == 0) Refuse(source, QStringLiteral("nenhum campo definido"));
  // Bounds the count before memory is reserved for it: 80 bytes left can hold at most 10
  // definitions of 8 bytes. Dividing avoids an overflowing product.
  if (fieldCount > static_cast<uint64_t>(in.Left()) / kMinFieldDefSize)
    Refuse(source, QStringLiteral("número de campos (%1) maior que o pacote comporta").arg(fieldCount));
  std::vector<TFieldDef> defs;
  defs.reserve(fieldCount);
  for (uint32_t i = 0; i < fieldCount; ++i) {
    const uint8_t code = in.Get<uint8_t>("tipo de campo");
    const int32_t fieldSize = in.Get<int32_t>("tamanho de campo");
    const uint16_t nameLength = in.Get<uint16_t>("nome de campo");
    const char* name = in.Take(nameLength, "nome de campo");
    TFieldType type = TFieldType::ftUnknown;
    if (!TypeOf(code, type)) Refuse(source, QStringLiteral("tipo de campo desconhecido (%1) no campo %2").arg(code).arg(i + 1));
    if (!QUtf8StringView(name, nameLength).isValidUtf8())
      Refuse(source, QStringLiteral("nome inválido (UTF-8) no campo %1").arg(i + 1));
    defs.emplace_back(QString::fromUtf8(name, nameLength), type, fieldSize);
  }
  // Rethrown through Refuse so that the message names the source. The first letter is lowered
  // because the text follows a colon there.
  try {
    CheckFieldDefs(defs);
  } catch (const sysutils::EDBClient& e) {
    QString problem = e.Message();
    problem[0] = problem[0].toLower();
    Refuse(source, problem);
  }

  auto table = std::make_shared<Table>(std::move(defs));
  const RowLayout& layout = table->Layout();
  // The same bound for rows, by their fixed part; rows are also counted in an int.
  if (rowCount > static_cast<uint64_t>(in.Left()) / layout.FixedSize() ||
      rowCount > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    Refuse(source, QStringLiteral("número de registros (%1) maior que o pacote comporta").arg(rowCount));
  const qsizetype rowsAt = in.Pos();
  std::vector<uint32_t> lengths;
  lengths.reserve(rowCount);
  for (uint32_t r = 0; r < rowCount; ++r) {
    // CheckRow reads the bitmap and slots without a bounds check of its own, so the fixed part
    // must be there first.
    in.Need(layout.FixedSize(), "registro");
    const char* row = bytes.Data() + in.Pos();
    uint32_t length = 0;
    const QString problem = CheckRow(table->Defs(), layout, row, in.Left(), length);
    if (!problem.isEmpty()) Refuse(source, QStringLiteral("registro %1: %2").arg(r + 1).arg(problem));
    in.Take(length, "registro");
    lengths.push_back(length);
  }
  if (in.Left() != 0) Refuse(source, QStringLiteral("%1 bytes após o último registro").arg(in.Left()));
  // Hands over the buffer with the offset of the first row and the lengths in row order. `bytes`
  // must not be used after this.
  table->AdoptRows(std::move(bytes), rowsAt, lengths);
  return table;
}

QByteArray EncodeLegacyPacket(const Table& table) {
  QByteArray out;
  WriteLegacyPacket(table, [&out](const char* p, qsizetype n) { out.append(p, n); });
  return out;
}

}  // namespace dataset
