#pragma once
// Numbers of the binary data packet shared by its reader and writer (see BinaryPacket.h).
#include <cstdint>

namespace dataset::binpacket {

constexpr int kHeaderSize = 24;
constexpr int32_t kVersionWritten = 1;
constexpr int32_t kNewestVersion = 3;

// Packet flags.
constexpr uint32_t kFlagMetadata = 1;
constexpr uint32_t kFlagDataOffset = 2;

// Base types and the bits over them.
constexpr uint16_t kInt = 1;
constexpr uint16_t kUInt = 2;
constexpr uint16_t kBool = 3;
constexpr uint16_t kFloat = 4;
constexpr uint16_t kBcd = 5;
constexpr uint16_t kDate = 6;
constexpr uint16_t kTime = 7;
constexpr uint16_t kTimeStamp = 8;
constexpr uint16_t kZString = 9;
constexpr uint16_t kUnicode = 10;
constexpr uint16_t kBytes = 11;
constexpr uint16_t kSqlTimeStamp = 17;
constexpr uint16_t kFmtBcd = 18;
constexpr uint16_t kTypeMask = 0x3F;
constexpr uint16_t kVarying = 0x40;
constexpr uint16_t kArray = 0x80;

// Record status bits.
constexpr uint8_t kRecOriginal = 0x01;
constexpr uint8_t kRecDeleted = 0x02;
constexpr uint8_t kRecInserted = 0x04;
constexpr uint8_t kRecModified = 0x08;
constexpr uint8_t kRecUnused = 0x20;
constexpr uint8_t kRecDetailChanged = 0x40;
constexpr uint8_t kRecKnown =
    kRecOriginal | kRecDeleted | kRecInserted | kRecModified | kRecUnused | kRecDetailChanged;
// Records that are not part of the current content.
constexpr uint8_t kRecHidden = kRecOriginal | kRecDeleted | kRecUnused;

// The two bits of a field in a record.
constexpr uint8_t kFieldNull = 1;
constexpr uint8_t kFieldNotChanged = 2;

// A BCD value: precision, sign and scale, 16 bytes of digit nibbles.
constexpr int kBcdBytes = 18;
constexpr int kBcdDigits = 32;
constexpr uint8_t kBcdNegative = 0x80;
constexpr uint8_t kBcdSpecial = 0x40;
constexpr uint8_t kBcdScaleMask = 0x3F;

// Days from 1/1/0001 (counted as day 1) to 30/12/1899, the day 0 of our dates.
constexpr int32_t kDateDelta = 693594;
constexpr int64_t kMsPerDay = 86400000;
// The first and last day of the years 1 to 9999 in that count.
constexpr int32_t kFirstDay = 1;
constexpr int32_t kLastDay = 3652059;

}  // namespace dataset::binpacket
