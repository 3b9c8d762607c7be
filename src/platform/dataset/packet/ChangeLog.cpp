#include "platform/dataset/packet/ChangeLog.h"

#include <QtEndian>

#include "platform/dataset/packet/Layout.h"
#include "platform/dataset/packet/PacketReader.h"

namespace dataset::binpacket {

std::vector<uint32_t> LinkOriginals(const PacketHead& head, const std::function<uint8_t(uint32_t)>& statusOf,
                                    const QString& source) {
  const uint32_t records = head.recordCount;
  std::vector<uint32_t> original(records, kNoOriginal);
  std::vector<bool> isSomeonesOriginal(records, false);
  for (uint32_t e = 0; e < head.changeLogEntries; ++e) {
    const uint32_t a = qFromLittleEndian<uint32_t>(head.changeLog + e * 12);
    const uint32_t b = qFromLittleEndian<uint32_t>(head.changeLog + e * 12 + 4);
    if (a == 0 || b == 0) continue;  // an insertion has no original
    if (a > records || b > records || a == b)
      RefusePacket(source, QStringLiteral("registro de alterações (CHANGE_LOG) aponta para registros inexistentes"));
    // The descriptions disagree on which of the two comes first: the one whose status says
    // "original" is the original.
    const bool bIsOriginal = (statusOf(b - 1) & kRecOriginal) != 0;
    const bool aIsOriginal = (statusOf(a - 1) & kRecOriginal) != 0;
    const uint32_t changed = aIsOriginal && !bIsOriginal ? b - 1 : a - 1;
    const uint32_t itsOriginal = changed == a - 1 ? b - 1 : a - 1;
    // One original per changed record and the other way round: a record's values are never
    // copied into more than one row.
    if (original[changed] != kNoOriginal || isSomeonesOriginal[itsOriginal])
      RefusePacket(source, QStringLiteral("registro de alterações (CHANGE_LOG) liga um registro a mais de um outro"));
    original[changed] = itsOriginal;
    isSomeonesOriginal[itsOriginal] = true;
  }
  return original;
}

}  // namespace dataset::binpacket
