// Feeds arbitrary bytes to the data packet reader, which tells the two layouts apart by their first
// bytes: as they are, under the binary layout's header words (signature, version, header size and
// flags put over them, so that the field list and records behind are reached), and under the
// legacy layout's sound header, length and checksum. Whatever is refused must leave the dataset
// that was to receive it untouched. Whatever is accepted must read completely and then:
//  - legacy: encode to exactly the same bytes;
//  - binary: written again by our writer and read again, give the same bytes once more (the
//    writer's output is a fixed point of reading and writing).
// A binary packet is also read with every record checked before any row is built, and in pieces
// through a small window: the single walk must refuse exactly what the checked walk refuses, with
// the same message, and every way that accepts must give the same content.
#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <zlib.h>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/packet/BinaryPacket.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/sysutils/Exception.h"

namespace {

using dataset::TClientDataSet;

void Check(bool ok) {
  if (!ok) std::abort();
}

TClientDataSet& Target() {
  static TClientDataSet ds;
  return ds;
}

std::shared_ptr<dataset::Table> Decode(const QByteArray& bytes) {
  try {
    return dataset::DecodePacket(bytes, QStringLiteral("fuzz"));
  } catch (const sysutils::EDBClient&) {
    return nullptr;
  }
}

// The message of a refusal, empty for an accepted packet.
QString Refusal(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const sysutils::EDBClient& e) {
    return e.Message();
  }
  return QString();
}

void CompareWaysOfReading(const QByteArray& bytes, const std::shared_ptr<dataset::Table>& table) {
  const char* data = bytes.constData();
  const size_t size = static_cast<size_t>(bytes.size());
  std::shared_ptr<dataset::Table> checked;
  const QString checkedRefusal = Refusal([&] { checked = dataset::DecodeBinaryPacketCheckedFirst(data, size, QStringLiteral("fuzz")); });
  Check(checkedRefusal == Refusal([&] { dataset::DecodeBinaryPacket(data, size, QStringLiteral("fuzz")); }));
  Check((checked != nullptr) == (table != nullptr));
  size_t at = 0;
  const dataset::PacketPieces read = [&](char* into, size_t n) {
    n = std::min(n, size - at);
    std::memcpy(into, data + at, n);
    at += n;
    return n;
  };
  // Pieces never raise: a packet they cannot take is left to the whole bytes.
  const std::shared_ptr<dataset::Table> pieces = dataset::ReadBinaryPacket(read, size, QStringLiteral("fuzz"), 1 + size % 97);
  if (!checked) {
    Check(pieces == nullptr);
    return;
  }
  const QByteArray content = dataset::EncodeBinaryPacket(*checked);
  Check(dataset::EncodeBinaryPacket(*table) == content);
  if (pieces) Check(dataset::EncodeBinaryPacket(*pieces) == content);
}

void Load(const QByteArray& bytes) {
  TClientDataSet& ds = Target();
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(QStringLiteral("CodRegra"), driver::TFieldType::ftInteger);
  ds.CreateDataSet();
  ds.Append();
  ds.Fields(0)->SetAsInteger(7);
  ds.Post();
  const std::shared_ptr<dataset::Table> table = Decode(bytes);
  if (bytes.startsWith(QByteArray(dataset::kBinaryPacketSignature, 4))) CompareWaysOfReading(bytes, table);
  if (!table) {
    Check(ds.FieldCount() == 1 && ds.RecordCount() == 1 && ds.Fields(0)->AsInteger() == 7);
    return;
  }
  const bool binary = bytes.startsWith(QByteArray(dataset::kBinaryPacketSignature, 4));
  if (binary) {
    const QByteArray once = dataset::EncodeBinaryPacket(*table);
    const std::shared_ptr<dataset::Table> again = Decode(once);
    Check(again != nullptr);
    Check(again->RowCount() == table->RowCount() && again->Defs() == table->Defs());
    Check(dataset::EncodeBinaryPacket(*again) == once);
  } else {
    Check(dataset::EncodeLegacyPacket(*table) == bytes);
  }
  ds.SetData(dataset::TDataPacket(table));
  Check(ds.RecordCount() == table->RowCount());
  // Every value decodes.
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) (void)ds.Fields(f)->AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Load(bytes);
  if (bytes.size() >= 24) {
    QByteArray framed = bytes;
    std::memcpy(framed.data(), dataset::kBinaryPacketSignature, 4);
    qToLittleEndian<int32_t>(1, framed.data() + 4);
    qToLittleEndian<int32_t>(24, framed.data() + 8);
    qToLittleEndian<uint32_t>(1, framed.data() + 18);  // field list present, no data offset to match
    Load(framed);
  }
  if (bytes.size() >= 32) {
    QByteArray sealed = bytes;
    sealed.replace(0, 8, QByteArray("ZDPK\r\n\x1a\n", 8));
    qToLittleEndian<uint16_t>(dataset::kLegacyPacketVersion, sealed.data() + 8);
    qToLittleEndian<uint16_t>(0, sealed.data() + 10);
    qToLittleEndian<uint64_t>(static_cast<uint64_t>(sealed.size()), sealed.data() + 12);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(sealed.constData()), static_cast<size_t>(sealed.size() - 4));
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(crc), sealed.data() + sealed.size() - 4);
    Load(sealed);
  }
  return 0;
}
