#pragma once
// The originals of a packet's changed records, as its CHANGE_LOG links them.
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/dataset/packet/FieldList.h"

namespace dataset::binpacket {

inline constexpr uint32_t kNoOriginal = std::numeric_limits<uint32_t>::max();

// The original of every record (kNoOriginal when it has none); `statusOf(r)` is the status byte
// of record r. Refuses, naming `source`, a log that points past the records or links a record to
// more than one other.
std::vector<uint32_t> LinkOriginals(const PacketHead& head, const std::function<uint8_t(uint32_t)>& statusOf,
                                    const QString& source);

}  // namespace dataset::binpacket
