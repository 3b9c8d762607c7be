#pragma once
// The layout of data packet files this tool wrote before the binary data packet (described in
// PacketFile.h): still read, and written on request.
#include <QString>
#include <functional>
#include <memory>

#include "platform/dataset/DataPacket.h"

namespace dataset {

// The first bytes of every packet of this layout.
inline constexpr char kLegacyPacketMagic[8] = {'Z', 'D', 'P', 'K', '\r', '\n', '\x1a', '\n'};

void WriteLegacyPacket(const Table& table, const std::function<void(const char*, qsizetype)>& sink);
// The rows of an accepted packet stay in `bytes`, which the table then owns.
std::shared_ptr<Table> DecodeLegacyPacket(Buffer bytes, const QString& source);

}  // namespace dataset
