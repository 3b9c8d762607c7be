#pragma once
// The head of a binary data packet (layout in BinaryPacket.h): its header, its field list with what
// each field's values are, and its dataset properties. Used by the packet's reader.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/packet/PacketReader.h"
#include "platform/driver/DB.h"

namespace dataset::binpacket {

using driver::TFieldType;

// How a value travels into our row.
enum class Conv : uint8_t { Int, UInt, Bool, Float, Money, Bcd, Date, Time, Stamp, SqlStamp, Ansi, Wide, Bytes };

struct InField {
  QString name;
  TFieldType type = TFieldType::ftUnknown;
  int size = 0;  // our size
  Conv conv = Conv::Bytes;
  uint16_t wireSize = 0;
  bool varying = false;
  uint8_t prefix = 0;       // bytes of the length prefix of a varying value, 0 for a fixed one
  uint32_t fixedBytes = 0;  // bytes of a fixed value
  uint64_t maxBytes = 0;    // longest varying value
};

// Everything before the first record.
struct PacketHead {
  std::vector<InField> fields;
  std::shared_ptr<Table> table;  // without rows, of the fields' definitions
  uint32_t recordCount = 0;
  // The CHANGE_LOG triples (record, its original, kind), within the bytes read.
  const char* changeLog = nullptr;
  uint32_t changeLogEntries = 0;
};

// Reads the head of the packet at the start of `in`, which stops at the first record; a head this
// reader cannot take is refused with the packet.
PacketHead ReadPacketHead(PacketReader& in);

}  // namespace dataset::binpacket
