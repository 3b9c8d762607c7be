#pragma once
// The client dataset engine's binary data packet: the layout in which the Windows tool saves a
// client dataset to a file, so that export files move between both tools. Little-endian.
//
//   header (24 bytes)
//     0   4  signature 96 19 E0 BD
//     4   4  version (1; 1 to 3 are read)
//     8   4  size of this header (24)
//     12  2  number of fields
//     14  4  number of records
//     18  4  packet flags: 1 = field list included (required), 2 = the next word is meaningful
//     22  2  offset of the first record (the end of the field list and dataset properties)
//   per field
//     name  (1 byte length, then the name in Windows-1252)
//     size  (2) - bytes of a fixed value, or of the length prefix of a varying one
//     type  (2) - low 6 bits the base type, 0x40 varying, 0x80 array
//     attributes (2) - 1 hidden, 2 read-only, 4 required, 8 link
//     number of properties (2), then the properties
//   number of dataset properties (2), then the properties
//   property: name (1 byte length + name), size (2), type (2), then the value: an array holds a
//     4-byte count and that many elements of `size` bytes; a varying value a length prefix of
//     `size` bytes and that many bytes; any other value `size` bytes
//   per record
//     status (1): 0 unchanged, 1 original of a change, 2 deleted, 4 inserted, 8 modified,
//                 0x20 unused, 0x40 detail changed
//     two bits per field, four fields a byte from the low bits up: 1 NULL, 2 not changed
//     the value of every other field, in field order
//
// Base types and how our field types travel:
//    1 signed integer (size 1, 2, 4, 8)   Smallint 2, Integer 4, Largeint 8
//    2 unsigned integer (1, 2, 4, 8)      read as the smallest of ours that holds it
//    3 boolean (2 bytes, not 0 = true)    Boolean
//    4 IEEE float (8)                     Float; Currency with SUBTYPE "Money"
//    5 BCD (18 bytes: digits, sign and    BCD (precision 18), FMTBcd (precision 32), with the
//      scale, 32 digit nibbles)           property DECIMALS
//    6 date (4: days since 1/1/0001 + 1)  Date
//    7 time (4: milliseconds of the day)  Time
//    8 time stamp (8: double, milliseconds since the day before 1/1/0001)   DateTime
//    9 text in Windows-1252               String (varying, property WIDTH)
//   10 text in UTF-16                     String whose values do not fit Windows-1252
//   11 bytes (varying, 4-byte prefix)     Memo (SUBTYPE "Text", or "WideText" in UTF-16),
//                                         Blob (SUBTYPE "Binary")
//   17 SQL time stamp (16: year, month, day, hour, minute, second as 2 bytes, milliseconds as 4)
//                                         TimeStamp
//
// Which of these details come from public descriptions and which are assumptions is written at
// the top of Reader.cpp.
//
// Reading checks the whole file before anything is built and refuses it with EDBClient
// "Pacote de dados inválido no arquivo '<name>': <problem>.". Records marked original, deleted or
// unused are not part of the content; a field marked "not changed" takes the value of the
// record's original, found through the dataset property CHANGE_LOG.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/dataset/DataPacket.h"

namespace dataset {

// The first bytes of every binary data packet.
inline constexpr char kBinaryPacketSignature[4] = {'\x96', '\x19', '\xE0', '\xBD'};

// Writes the packet to `sink` in pieces. When a text field turns out not to fit Windows-1252 (or a
// text its width), `restart` is called to drop what was written, and the packet is written again
// from its start. Raises EDBClient for content the layout cannot hold (a field name that does not
// fit Windows-1252 or is longer than 255 bytes, a decimal of more than 32 digits).
void WriteBinaryPacket(const Table& table, const std::function<void(const char*, qsizetype)>& sink,
                       const std::function<void()>& restart);
QByteArray EncodeBinaryPacket(const Table& table);

// `source` names the data in error messages (the file name).
std::shared_ptr<Table> DecodeBinaryPacket(const char* data, size_t size, const QString& source);
// The same, with every record checked before any row is built: the way packets whose records take
// values from their originals are read, and which the faster single walk must agree with (for
// tests).
std::shared_ptr<Table> DecodeBinaryPacketCheckedFirst(const char* data, size_t size, const QString& source);

// Supplies a packet in pieces: puts up to `size` of its next bytes at `into` and answers how many,
// 0 at its end; raises its own error when it cannot read.
using PacketPieces = std::function<size_t(char* into, size_t size)>;
// Reads a packet of `size` bytes piece by piece, holding a window of `window` bytes of it at a time
// (more for a longer record): the rows are built as their records come. Answers nullptr for a
// packet that needs its whole bytes (records whose values come from their originals, and any
// fault): the caller then decodes the whole bytes, which names the fault. The window's default
// stays in the processor's cache while its records become rows.
inline constexpr size_t kPacketWindow = 512 * 1024;
std::shared_ptr<Table> ReadBinaryPacket(const PacketPieces& read, size_t size, const QString& source,
                                        size_t window = kPacketWindow);

}  // namespace dataset
