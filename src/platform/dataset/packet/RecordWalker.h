#pragma once
// The one walk over a record of a binary packet (layout in BinaryPacket.h) that every reading of
// records goes through: the status byte, the two bits of every field, and the value of every field
// that has one, handed to a sink that checks, sizes or builds. What a fault does is the walker's
// parameter: the checked reading raises the packet's refusal naming it, the reading that builds rows
// as records come answers it (Short when the bytes at hand end inside the record, Fault otherwise)
// and leaves the naming to the checked reading.
//
// A sink has
//   Walk Absent(size_t field, uint8_t bits)    a field without a value (NULL, or "not changed")
//   Walk Value(uint32_t record, size_t field, const ValueRef& value, const Faults& faults)
// and answers Done to go on; a fault it finds in a value goes through `faults.BadValue`.
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dataset/packet/FieldList.h"
#include "platform/dataset/packet/Layout.h"

namespace dataset::binpacket {

// How far a walk over a record got: through it, to the end of the bytes at hand before its end,
// or to a fault.
enum class Walk : uint8_t { Done, Short, Fault };

// A value as the record holds it (for texts without their padding), or the bits of a field
// without one.
struct ValueRef {
  uint8_t bits = 0;
  const char* p = nullptr;
  uint32_t n = 0;
};

// Drops what pads a text: NUL bytes at the end, and in a fixed text all from the first NUL on.
inline void TrimText(const InField& f, ValueRef& v) {
  if (f.conv == Conv::Ansi) {
    if (!f.varying) {
      const void* nul = std::memchr(v.p, 0, v.n);
      if (nul) v.n = static_cast<uint32_t>(static_cast<const char*>(nul) - v.p);
    }
    while (v.n > 0 && v.p[v.n - 1] == '\0') --v.n;
  } else if (f.conv == Conv::Wide) {
    if (!f.varying) {
      for (uint32_t i = 0; i + 1 < v.n; i += 2)
        if (v.p[i] == '\0' && v.p[i + 1] == '\0') {
          v.n = i;
          break;
        }
    }
    while (v.n >= 2 && v.p[v.n - 1] == '\0' && v.p[v.n - 2] == '\0') v.n -= 2;
  }
}

// The status of a record and its field bits.
struct RecordHead {
  uint8_t status = 0;
  const char* bits = nullptr;
  bool Visible() const { return (status & kRecHidden) == 0; }
  uint8_t Bits(size_t field) const { return (static_cast<uint8_t>(bits[field >> 2]) >> ((field & 3) * 2)) & 3; }
};

// Faults answered, for the reading that builds rows as records come.
struct AnswerFaults {
  Walk Cut(const char*, const char*) const { return Walk::Short; }
  Walk CutValue(uint32_t, const InField&) const { return Walk::Short; }
  template <class Problem>
  Walk Bad(uint32_t, const Problem&) const {
    return Walk::Fault;
  }
  Walk BadValue(uint32_t, const InField&, const char*) const { return Walk::Fault; }
};

// Faults raised as the refusal of the packet, whose bytes from `base` on are all at hand.
class RaiseFaults {
 public:
  RaiseFaults(const char* base, const QString& source) : base_(base), source_(source) {}
  // Where a part of a record runs past the end: "<what> ultrapassa o fim do pacote (posição n)".
  [[noreturn]] Walk Cut(const char* what, const char* at) const;
  [[noreturn]] Walk CutValue(uint32_t record, const InField& f) const;
  // `problem()` names the fault of the record.
  template <class Problem>
  [[noreturn]] Walk Bad(uint32_t record, const Problem& problem) const {
    RefuseRecord(record, problem());
  }
  [[noreturn]] Walk BadValue(uint32_t record, const InField& f, const char* problem) const;
  [[noreturn]] void RefuseRecord(uint32_t record, const QString& problem) const;

 private:
  const char* base_;
  const QString& source_;
};

template <class Faults>
class RecordWalker {
 public:
  RecordWalker(const std::vector<InField>& fields, const Faults& faults)
      : fields_(fields), faults_(faults), statusBytes_((fields.size() + 3) / 4), tailBits_(static_cast<int>(fields.size() % 4) * 2) {}

  // The status and field bits of record `r` at `p`, which moves past them.
  Walk Head(uint32_t r, const char*& p, const char* end, RecordHead& head) const {
    if (p >= end) return faults_.Cut("situação do registro", p);
    head.status = static_cast<uint8_t>(*p);
    if (head.status & ~kRecKnown)
      return faults_.Bad(r, [&] { return QStringLiteral("situação desconhecida (%1)").arg(head.status); });
    if (static_cast<size_t>(end - p) - 1 < statusBytes_) return faults_.Cut("bits dos campos", p + 1);
    head.bits = p + 1;
    if (tailBits_ != 0 && (static_cast<uint8_t>(head.bits[statusBytes_ - 1]) >> tailBits_) != 0)
      return faults_.Bad(r, [] { return QStringLiteral("bits de campos além do último campo"); });
    p += 1 + statusBytes_;
    return Walk::Done;
  }

  // The fields of record `r` to `sink`, the values from `p` on; `p` moves past them when all went.
  template <class Sink>
  Walk Fields(uint32_t r, const RecordHead& head, const char*& p, const char* end, Sink& sink) const {
    const char* q = p;
    const size_t n = fields_.size();
    for (size_t f = 0; f < n; ++f) {
      const uint8_t bits = head.Bits(f);
      Walk walk;
      if (bits != 0) {
        walk = sink.Absent(f, bits);
      } else {
        ValueRef v;
        walk = Step(r, fields_[f], q, end, v);
        if (walk == Walk::Done) walk = sink.Value(r, f, v, faults_);
      }
      if (walk != Walk::Done) return walk;
    }
    p = q;
    return Walk::Done;
  }

 private:
  // One value: `q` moves past it.
  Walk Step(uint32_t r, const InField& f, const char*& q, const char* end, ValueRef& v) const {
    if (f.prefix == 1 && f.conv == Conv::Ansi) {
      // The short text, the most common value: without the general way.
      if (q >= end) return faults_.Cut("tamanho de valor", q);
      const uint8_t count = static_cast<uint8_t>(*q);
      if (count > f.maxBytes) return TooLong(r, f, count);
      if (count >= end - q) return faults_.CutValue(r, f);
      v.p = q + 1;
      uint32_t length = count;
      while (length > 0 && v.p[length - 1] == '\0') --length;
      v.n = length;
      q = v.p + count;
      return Walk::Done;
    }
    uint64_t n = f.fixedBytes;
    const char* at = q;
    if (f.prefix != 0) {
      if (static_cast<size_t>(end - at) < f.prefix) return faults_.Cut("tamanho de valor", at);
      n = f.prefix == 1 ? static_cast<uint8_t>(*at) : f.prefix == 2 ? qFromLittleEndian<uint16_t>(at) : qFromLittleEndian<uint32_t>(at);
      if (n > f.maxBytes) return TooLong(r, f, n);
      at += f.prefix;
    }
    if (n > static_cast<uint64_t>(end - at)) return faults_.CutValue(r, f);
    if (f.conv == Conv::Wide && n % 2 != 0)
      return faults_.Bad(r, [&] { return QStringLiteral("texto UTF-16 de tamanho ímpar no campo '%1'").arg(f.name); });
    v.p = at;
    v.n = static_cast<uint32_t>(n);
    q = at + n;
    TrimText(f, v);
    return Walk::Done;
  }

  Walk TooLong(uint32_t r, const InField& f, uint64_t n) const {
    return faults_.Bad(r, [&] { return QStringLiteral("valor de %1 bytes no campo '%2', que admite %3").arg(n).arg(f.name).arg(f.maxBytes); });
  }

  const std::vector<InField>& fields_;
  Faults faults_;
  size_t statusBytes_;
  int tailBits_;
};

}  // namespace dataset::binpacket
