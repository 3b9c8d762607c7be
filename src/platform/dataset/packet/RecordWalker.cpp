/*
 * Turns the faults of a record walk into raised refusals of the packet, those tied to a record
 * going through RefuseRecord.
 */
#include "platform/dataset/packet/RecordWalker.h"

namespace dataset::binpacket {

// Never returns; the Walk type lets the walker write the same return for both fault policies.
Walk RaiseFaults::Cut(const char* what, const char* at) const {
  RefusePacket(source_, QStringLiteral("%1 ultrapassa o fim do pacote (posição %2)").arg(QString::fromUtf8(what)).arg(at - base_));
}

Walk RaiseFaults::CutValue(uint32_t record, const InField& f) const {
  RefuseRecord(record, QStringLiteral("o valor do campo '%1' ultrapassa o fim do pacote").arg(f.name));
}

Walk RaiseFaults::BadValue(uint32_t record, const InField& f, const char* problem) const {
  RefuseRecord(record, QStringLiteral("%1 no campo '%2'").arg(QString::fromUtf8(problem), f.name));
}

void RaiseFaults::RefuseRecord(uint32_t record, const QString& problem) const {
  // The walk counts records from 0, the message from 1: record 0 is named "registro 1".
  RefusePacket(source_, QStringLiteral("registro %1: %2").arg(record + 1).arg(problem));
}

}  // namespace dataset::binpacket
