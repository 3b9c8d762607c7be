#pragma once
// The data packet file: the whole content of a client dataset in one file. Two layouts:
//  - Binary: the client dataset engine's binary data packet (BinaryPacket.h), the layout of the
//    Windows tool's files. Saving writes it unless told otherwise.
//  - Legacy: the layout this tool wrote before, below; still read, and written on request.
// Loading tells them apart by their first bytes and refuses anything else.
//
// The legacy layout, little-endian:
//
//   offset  size  content
//   0       8     magic "ZDPK\r\n\x1a\n" (the line-end and end-of-file bytes expose text-mode copies)
//   8       2     format version (1)
//   10      2     flags, 0
//   12      8     length of the whole file in bytes
//   20      4     number of fields (at least 1)
//   24      4     number of rows
//   28            per field: type code (1 byte), size (int32), name length in bytes (uint16),
//                 name (UTF-8)
//                 the rows, back to back, each exactly as RowLayout.h describes
//   length-4 4    CRC-32 (zlib) of every byte before it
//
// Type codes: 1 String, 2 Memo, 3 Smallint, 4 Integer, 5 Largeint, 6 Float, 7 Currency, 8 BCD,
// 9 FMTBcd, 10 Date, 11 Time, 12 DateTime, 13 TimeStamp, 14 Boolean, 15 Blob.
//
// Reading checks everything before anything is used: a refused file raises EDBClient
// "Pacote de dados inválido no arquivo '<name>': <problem>." (EInOutError when the file cannot be
// read at all). Writing goes to a temporary file in the same folder that replaces the target only
// when complete; a failure raises EInOutError naming the file and leaves no partial file behind
// (EDBClient when the content cannot be put in the layout, before any file is touched).
#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/dataset/DataPacket.h"

namespace dataset {

enum class TPacketLayout { Binary, Legacy };

constexpr uint16_t kLegacyPacketVersion = 1;

QByteArray EncodePacket(const Table& table, TPacketLayout layout);
QByteArray EncodeLegacyPacket(const Table& table);
// `source` names the data in error messages (the file name). The layout is told by the first
// bytes. The rows of an accepted legacy packet stay in `bytes`, which the table then owns.
std::shared_ptr<Table> DecodePacket(Buffer bytes, const QString& source);
inline std::shared_ptr<Table> DecodePacket(QByteArray bytes, const QString& source) {
  return DecodePacket(Buffer::Adopt(std::move(bytes)), source);
}

void WritePacketFile(const Table& table, const QString& fileName, TPacketLayout layout = TPacketLayout::Binary);
std::shared_ptr<Table> ReadPacketFile(const QString& fileName);

}  // namespace dataset
