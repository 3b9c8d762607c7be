// Feeds arbitrary bytes to the data packet reader, as they are and with a sound header, length and
// checksum put over them (so that the structure checks behind those are reached). Whatever is accepted must
// read back completely and encode to exactly the same bytes; whatever is refused must leave the
// dataset that was to receive it untouched.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/PacketFile.h"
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

void Load(const QByteArray& bytes) {
  TClientDataSet& ds = Target();
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(QStringLiteral("CodRegra"), driver::TFieldType::ftInteger);
  ds.CreateDataSet();
  ds.Append();
  ds.Fields(0)->SetAsInteger(7);
  ds.Post();
  std::shared_ptr<dataset::Table> table;
  try {
    table = dataset::DecodePacket(bytes, QStringLiteral("fuzz"));
  } catch (const sysutils::EDBClient&) {
    Check(ds.FieldCount() == 1 && ds.RecordCount() == 1 && ds.Fields(0)->AsInteger() == 7);
    return;
  }
  Check(dataset::EncodePacket(*table) == bytes);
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
  if (bytes.size() >= 32) {
    QByteArray sealed = bytes;
    sealed.replace(0, 8, QByteArray("ZDPK\r\n\x1a\n", 8));
    qToLittleEndian<uint16_t>(dataset::kPacketVersion, sealed.data() + 8);
    qToLittleEndian<uint16_t>(0, sealed.data() + 10);
    qToLittleEndian<uint64_t>(static_cast<uint64_t>(sealed.size()), sealed.data() + 12);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(sealed.constData()), static_cast<size_t>(sealed.size() - 4));
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(crc), sealed.data() + sealed.size() - 4);
    Load(sealed);
  }
  return 0;
}
