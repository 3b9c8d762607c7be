// Reader of the client dataset engine's binary data packet (layout in BinaryPacket.h).
//
// Where the layout comes from. Public descriptions written outside the platform's maker, never
// the platform's own sources:
//  - "Бинарный формат пакетов TClientDataset" (DRKB wiki, drkb.shoutwiki.com; the same text at
//    alexeevd.narod.ru/papers/cds_format.htm): the signature, the header words, the field list
//    (name, size, type, attributes, properties), the property layout, the dataset properties,
//    and the records with a status byte and two bits per field (1 NULL, 2 not changed), whose
//    values are written only for the other fields.
//  - Community readers of .cds files: DBReaderMidas (Sergey Bodrov, Pascal, MIT licence); a Qt
//    reader (midasdata.h/.cpp); Ascon.Plm.DataPacket (C#); a Python and a JavaScript reader of
//    packets met in the field; the .cds rule of a Rust file-type detector. They agree on: the
//    24-byte header (version 1, header size 24, field count, record count, flags 3 = field list
//    and data offset present, the offset of the first record); the base types 1 to 15 with the
//    varying bit 40 and the array bit 80; the size of a varying field being the size of its
//    length prefix (1, 2 or 4 bytes); the properties WIDTH (text width), SUBTYPE ("Text",
//    "WideText", "Binary", "Money", "Guid") and FIELDNAME (the name when it differs); arrays as a
//    4-byte count and elements; record status bits 1 original, 2 deleted, 4 inserted,
//    8 modified, 20 unused, 40 detail changed; texts in the Windows code page (UTF-16 for base
//    type 10); the time stamp as a double of milliseconds counted from the day before 1/1/0001;
//    BCD values as 18 bytes (precision, sign 80 with special 40 and scale, 32 digit nibbles);
//    the file ending right after the last record.
//  - Free Pascal's XML data packet reader (fcl-db, xmldatapacketreader.pp): the XML names of the
//    same field types and subtypes, and CHANGE_LOG as triples (record, its original, kind).
//  - Embarcadero's public API documentation of TTimeStamp: Date is one plus the days since
//    1/1/0001, Time the milliseconds since midnight.
//
// Assumptions no description confirmed:
//  - Versions 2 and 3 have the layout of version 1; a header size other than 24 and packet flags
//    other than 1 and 2 are refused.
//  - A date value (type 6) is a TTimeStamp Date and a time value (type 7) a TTimeStamp Time (one
//    reader counts dates from a day later; the time stamp reading above decides).
//  - Type 17 is the SQL time stamp of 16 bytes (seen by one reader), its last four bytes the
//    milliseconds; type 18 is a BCD of the same 18 bytes (seen by one reader).
//  - A BCD field's size is its precision and its property DECIMALS its scale.
//  - The WIDTH of a UTF-16 text counts characters; a length prefix counts bytes. NUL bytes at the
//    end of a text are padding.
//  - A boolean of any value other than 0 is true.
//  - The two field bits set together (3) mean NULL.
//  - Which of the first two numbers of a CHANGE_LOG triple is the original: the descriptions
//    disagree, so the record that carries the status "original" is taken as the original.
//  - The Windows code page of the texts is Windows-1252, that of Brazilian installations (the
//    readers above decode with the code page of their own country).
//  - What the Windows tool needs of a packet to load it beyond the layout (field attributes,
//    dataset properties, texts of properties with or without a closing NUL): unknown; the writer
//    writes no attributes, no dataset properties and texts without NUL.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/dataset/BinaryPacket.h"
#include "platform/dataset/BinaryPacketFields.h"
#include "platform/dataset/BinaryPacketLayout.h"
#include "platform/dataset/BinaryPacketValues.h"
#include "platform/dataset/Cp1252.h"
#include "platform/dataset/FieldValues.h"
#include "platform/dataset/PacketReader.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

namespace {

using namespace binpacket;

// Faults in the pages of a fresh buffer on a second thread while the decoder fills it from its
// start: the system clears every new page before its first use, a good part of the cost of a large
// load, and that work then runs beside the decoding. Only a help: without it the pages fault in as
// they are first written.
class PageFaulter {
 public:
  PageFaulter() = default;
  PageFaulter(const PageFaulter&) = delete;
  PageFaulter& operator=(const PageFaulter&) = delete;
  ~PageFaulter() { Wait(); }

  void Start(char* bytes, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (size < kWorthIt) return;
    try {
      thread_ = std::thread([bytes, size] { madvise(bytes, size, MADV_POPULATE_WRITE); });
    } catch (const std::system_error&) {
      // no second thread to be had: the pages fault in as they are written
    }
#else
    (void)bytes;
    (void)size;
#endif
  }
  // Waits for the thread, which must be done before the buffer moves or goes.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr size_t kWorthIt = 8 * 1024 * 1024;
  std::thread thread_;
};

// ---- The packet ----

class Decoder {
 public:
  Decoder(const char* data, size_t size, const QString& source) : data_(data), size_(size), source_(source) {}

  // `checkedFirst`: every record is checked before any row is built, even where one walk would do.
  std::shared_ptr<Table> Run(bool checkedFirst) {
    packetSize_ = size_;
    budget_ = RowBudget(size_);
    PacketReader in(data_, size_, source_);
    ReadHeader(in);
    statusBytes_ = (fields_.size() + 3) / 4;
    if (!checkedFirst && OnePass(in.Here(), data_ + size_, size_ - in.Pos())) return std::move(table_);
    CheckRecords(in);
    ResolveChanges();
    return Build();
  }

  // The packet read in pieces through `read`, `window` bytes at a time (more for a longer record or
  // field list), `size` bytes expected in all. Answers nullptr for a packet that needs the walk
  // over its whole bytes (see OnePass).
  std::shared_ptr<Table> RunOnPieces(const PacketPieces& read, size_t window, size_t size) {
    read_ = &read;
    packetSize_ = size;
    budget_ = RowBudget(size);
    window_.reset(new char[window]);
    windowSize_ = window;
    const char* p = window_.get();
    const char* end = p;
    size_t first = 0;  // the first record
    for (;;) {
      // The header and field list in the window; a window too short for them takes more.
      try {
        if (!More(p, end)) return nullptr;
      } catch (const std::bad_alloc&) {
        return nullptr;  // the reading of the whole bytes tells that memory is short
      }
      data_ = p;
      size_ = static_cast<size_t>(end - p);
      fields_.clear();
      try {
        PacketReader in(data_, size_, source_);
        ReadHeader(in);
        first = in.Pos();
        break;
      } catch (const sysutils::EDBClient&) {
        // A fault, or a field list longer than the window: the whole walk tells which.
        if (ended_ || windowSize_ >= kLongestFieldList) return nullptr;
      }
    }
    statusBytes_ = (fields_.size() + 3) / 4;
    if (size < first || !OnePass(p + first, end, size - first)) return nullptr;
    return std::move(table_);
  }

 private:
  [[noreturn]] void Refuse(const QString& problem) const { RefusePacket(source_, problem); }
  [[noreturn]] void RefuseRecord(uint32_t r, const QString& problem) const {
    Refuse(QStringLiteral("registro %1: %2").arg(r + 1).arg(problem));
  }

  // What the rows of a packet of `size` bytes may take, their references in the table included. A
  // NULL costs two bits in a record and a whole slot in a row, and a text grows up to three times
  // in UTF-8: without a bound a small packet could ask for rows many times its size. Four times
  // the packet holds the rows of any packet of real values; the least bound holds any rule export.
  static uint64_t RowBudget(uint64_t size) {
    if (size > std::numeric_limits<uint64_t>::max() / kRowBudgetPerByte) return std::numeric_limits<uint64_t>::max();
    return std::max(kLeastRowBudget, kRowBudgetPerByte * size);
  }
  // Whether rows of `bytes` in all, and a reference for every record, stay within the budget.
  bool RowsFit(uint64_t bytes) const {
    return bytes <= budget_ && uint64_t{recordCount_} * kRowReference <= budget_ - bytes;
  }
  [[noreturn]] void RefuseRows() const {
    Refuse(QStringLiteral("os registros ocupariam mais de %1 bytes na memória, o limite para um pacote de %2 bytes")
               .arg(budget_)
               .arg(packetSize_));
  }

  void ReadHeader(PacketReader& in) {
    if (size_ < static_cast<size_t>(kHeaderSize))
      Refuse(QStringLiteral("arquivo truncado (%1 bytes, menor que o cabeçalho)").arg(size_));
    in.Take(4, "assinatura");
    const int32_t version = in.Get<int32_t>("versão");
    if (version < 1 || version > kNewestVersion)
      Refuse(QStringLiteral("versão %1 do pacote binário não suportada (esta versão lê até a %2)").arg(version).arg(kNewestVersion));
    const int32_t headerSize = in.Get<int32_t>("tamanho do cabeçalho");
    if (headerSize != kHeaderSize) Refuse(QStringLiteral("tamanho de cabeçalho %1 inesperado").arg(headerSize));
    const uint16_t fieldCount = in.Get<uint16_t>("número de campos");
    recordCount_ = in.Get<uint32_t>("número de registros");
    const uint32_t flags = in.Get<uint32_t>("sinalizadores");
    const uint16_t dataOffset = in.Get<uint16_t>("início dos registros");
    if (flags & ~(kFlagMetadata | kFlagDataOffset)) Refuse(QStringLiteral("sinalizadores desconhecidos (%1)").arg(flags));
    if (!(flags & kFlagMetadata)) Refuse(QStringLiteral("o pacote não traz a definição dos campos"));
    if (fieldCount == 0) Refuse(QStringLiteral("nenhum campo definido"));
    // A field takes at least 9 bytes (a name of one byte): a count beyond that lies.
    if (fieldCount > in.Left() / 9) Refuse(QStringLiteral("número de campos (%1) maior que o pacote comporta").arg(fieldCount));
    fields_.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i) fields_.push_back(ReadField(in, i));

    const uint16_t propCount = in.Get<uint16_t>("propriedades do pacote");
    for (int p = 0; p < propCount; ++p) {
      const Prop prop = ReadProp(in, "pacote");
      if (IsNamed(prop, "CHANGE_LOG")) ReadChangeLog(prop);
    }
    if ((flags & kFlagDataOffset) && dataOffset != in.Pos())
      Refuse(QStringLiteral("o início dos registros (%1) não confere com o fim das definições (%2)").arg(dataOffset).arg(in.Pos()));

    std::vector<TFieldDef> defs;
    defs.reserve(fields_.size());
    for (const InField& f : fields_) defs.emplace_back(f.name, f.type, f.size);
    try {
      CheckFieldDefs(defs);
    } catch (const sysutils::EDBClient& e) {
      QString problem = e.Message();
      problem[0] = problem[0].toLower();
      Refuse(problem);
    }
    table_ = std::make_shared<Table>(std::move(defs));
  }

  void ReadChangeLog(const Prop& prop) {
    const uint16_t base = prop.type & kTypeMask;
    if (!(prop.type & kArray) || (base != kInt && base != kUInt) || prop.size != 4 || prop.count % 3 != 0)
      Refuse(QStringLiteral("registro de alterações (CHANGE_LOG) em forma desconhecida"));
    changeLog_ = prop.data;
    changeLogEntries_ = prop.count / 3;
  }

  // The value of a field that the record holds, the cursor moved past it; a field without a value
  // only gets its bits.
  ValueRef Value(PacketReader& in, uint32_t r, const InField& f, uint8_t bits) const {
    ValueRef v;
    v.bits = bits;
    if (bits != 0) return v;
    uint64_t n = f.fixedBytes;
    if (f.varying) {
      switch (f.wireSize) {
        case 1: n = in.Get<uint8_t>("tamanho de valor"); break;
        case 2: n = in.Get<uint16_t>("tamanho de valor"); break;
        default: n = in.Get<uint32_t>("tamanho de valor"); break;
      }
      if (n > f.maxBytes)
        RefuseRecord(r, QStringLiteral("valor de %1 bytes no campo '%2', que admite %3").arg(n).arg(f.name).arg(f.maxBytes));
    }
    if (n > in.Left())
      RefuseRecord(r, QStringLiteral("o valor do campo '%1' ultrapassa o fim do pacote").arg(f.name));
    v.p = in.Take(static_cast<size_t>(n), "valor");
    v.n = static_cast<uint32_t>(n);
    if (f.conv == Conv::Wide && v.n % 2 != 0)
      RefuseRecord(r, QStringLiteral("texto UTF-16 de tamanho ímpar no campo '%1'").arg(f.name));
    TrimText(f, v);
    return v;
  }

  // Checks a value and answers the bytes it takes in a row beyond its fixed slot.
  uint64_t CheckValue(uint32_t r, const InField& f, const ValueRef& v) const {
    auto bad = [&](const QString& what) { RefuseRecord(r, QStringLiteral("%1 no campo '%2'").arg(what, f.name)); };
    switch (f.conv) {
      case Conv::UInt:
        if (f.fixedBytes == 8 && qFromLittleEndian<uint64_t>(v.p) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
          bad(QStringLiteral("inteiro grande demais"));
        return 0;
      case Conv::Money: {
        int64_t money = 0;
        if (!CurrencyFromDouble(f.fixedBytes == 8 ? qFromLittleEndian<double>(v.p) : qFromLittleEndian<float>(v.p), money))
          bad(QStringLiteral("valor monetário fora do intervalo"));
        return 0;
      }
      case Conv::Bcd: {
        bool negative = false;
        int scale = 0;
        if (const char* problem = ParseBcd(v.p, negative, digits_, scale)) bad(QString::fromUtf8(problem));
        if (f.type == TFieldType::ftBCD) {
          int64_t scaled = 0;
          if (!BcdScaled(negative, digits_, scale, scaled)) bad(QStringLiteral("valor decimal que não cabe no campo"));
          return 0;
        }
        return static_cast<uint64_t>(BcdText(negative, digits_, scale).size());
      }
      case Conv::Date: {
        const int32_t day = qFromLittleEndian<int32_t>(v.p);
        if (day < kFirstDay || day > kLastDay) bad(QStringLiteral("data fora do intervalo"));
        return 0;
      }
      case Conv::Time: {
        const int32_t ms = qFromLittleEndian<int32_t>(v.p);
        if (ms < 0 || ms >= kMsPerDay) bad(QStringLiteral("hora fora do intervalo"));
        return 0;
      }
      case Conv::Stamp: {
        const double ms = qFromLittleEndian<double>(v.p);
        if (!std::isfinite(ms) || ms < static_cast<double>(kFirstDay) * kMsPerDay ||
            ms >= static_cast<double>(kLastDay + 1) * kMsPerDay ||
            !ValidDouble(TFieldType::ftDateTime, StampToDateTime(ms)))
          bad(QStringLiteral("data e hora fora do intervalo"));
        return 0;
      }
      case Conv::SqlStamp: {
        const SqlStamp s = ReadSqlStamp(v.p);
        double date = 0;
        if (!sysutils::TryEncodeDate(s.year, s.month, s.day, date) || s.hour > 23 || s.minute > 59 || s.second > 59 ||
            s.msec > 999)
          bad(QStringLiteral("data e hora inválida"));
        return 0;
      }
      case Conv::Ansi: return cp1252::Utf8Length(v.p, v.n);
      case Conv::Wide: {
        size_t length = 0;
        if (!WideLength(v.p, v.n, length)) bad(QStringLiteral("texto UTF-16 inválido"));
        return length;
      }
      case Conv::Bytes: return v.n;
      case Conv::Int:
      case Conv::Bool:
      case Conv::Float: return 0;
    }
    return 0;
  }

  void CheckRecords(PacketReader& in) {
    const uint64_t smallest = 1 + statusBytes_;
    if (recordCount_ > in.Left() / smallest)
      Refuse(QStringLiteral("número de registros (%1) maior que o pacote comporta").arg(recordCount_));
    // Every record may make a row with at least the fixed part: known before anything is kept.
    if (!RowsFit(uint64_t{recordCount_} * table_->Layout().FixedSize())) RefuseRows();
    starts_.resize(recordCount_);
    const RowLayout& layout = table_->Layout();
    const int n = static_cast<int>(fields_.size());
    const int tailBits = (n % 4) * 2;
    const char* const end = data_ + size_;
    for (uint32_t r = 0; r < recordCount_; ++r) {
      starts_[r] = in.Pos();
      const uint8_t status = in.Get<uint8_t>("situação do registro");
      if (status & ~kRecKnown) RefuseRecord(r, QStringLiteral("situação desconhecida (%1)").arg(status));
      const char* bits = in.Take(statusBytes_, "bits dos campos");
      if (tailBits != 0 && (static_cast<uint8_t>(bits[statusBytes_ - 1]) >> tailBits) != 0)
        RefuseRecord(r, QStringLiteral("bits de campos além do último campo"));
      const bool visible = (status & kRecHidden) == 0;
      uint64_t length = layout.FixedSize();
      bool notChanged = false;
      const char* p = in.Here();
      for (int f = 0; f < n; ++f) {
        const uint8_t b = (static_cast<uint8_t>(bits[f >> 2]) >> ((f & 3) * 2)) & 3;
        if (b != 0) {
          notChanged = notChanged || b == kFieldNotChanged;
          continue;
        }
        const InField& field = fields_[f];
        if (field.conv == Conv::Ansi && field.prefix == 1) {
          // The common case of a short text, without the general walk.
          const uint8_t count = p < end ? static_cast<uint8_t>(*p) : 0;
          if (p < end && count <= field.maxBytes && count < end - p) {
            const char* text = p + 1;
            uint32_t n = count;
            while (n > 0 && text[n - 1] == '\0') --n;
            length += cp1252::Utf8Length(text, n);
            p = text + count;
            continue;
          }
        }
        ValueRef v;
        if (Step(field, p, end, v) != Walk::Done) {
          in.Seek(static_cast<size_t>(p - data_));
          Value(in, r, fields_[f], 0);  // refuses, saying why
          RefuseRecord(r, QStringLiteral("valor inválido no campo '%1'").arg(fields_[f].name));
        }
        length += CheckValue(r, fields_[f], v);
      }
      in.Seek(static_cast<size_t>(p - data_));
      if (!visible) continue;
      if (notChanged) {
        // The length follows once the originals are known.
        pending_.push_back(static_cast<uint32_t>(visible_.size()));
        length = 0;
      } else if (length > std::numeric_limits<uint32_t>::max()) {
        RefuseRecord(r, QStringLiteral("registro grande demais"));
      }
      visible_.push_back(r);
      lengths_.push_back(static_cast<uint32_t>(length));
      if (visible_.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        Refuse(QStringLiteral("registros demais"));
    }
    if (in.Left() != 0) Refuse(QStringLiteral("%1 bytes após o último registro").arg(in.Left()));
  }

  // The fields of one record, parsed again from its start (the record was checked before).
  void Values(uint32_t r, std::vector<ValueRef>& out) const {
    PacketReader in(data_, size_, source_);
    in.Seek(starts_[r] + 1);
    const char* bits = in.Take(statusBytes_, "bits dos campos");
    out.resize(fields_.size());
    for (size_t f = 0; f < fields_.size(); ++f) {
      const uint8_t b = (static_cast<uint8_t>(bits[f >> 2]) >> ((f & 3) * 2)) & 3;
      out[f] = Value(in, r, fields_[f], b);
    }
  }

  uint8_t StatusOf(uint32_t r) const { return static_cast<uint8_t>(data_[starts_[r]]); }

  // Links every changed record to its original (CHANGE_LOG) and sizes the rows whose values are
  // partly "not changed", that is, their original's.
  void ResolveChanges() {
    if (pending_.empty()) return;
    original_.assign(recordCount_, kNone);
    std::vector<bool> isSomeonesOriginal(recordCount_, false);
    for (uint32_t e = 0; e < changeLogEntries_; ++e) {
      const uint32_t a = qFromLittleEndian<uint32_t>(changeLog_ + e * 12);
      const uint32_t b = qFromLittleEndian<uint32_t>(changeLog_ + e * 12 + 4);
      if (a == 0 || b == 0) continue;  // an insertion has no original
      if (a > recordCount_ || b > recordCount_ || a == b)
        Refuse(QStringLiteral("registro de alterações (CHANGE_LOG) aponta para registros inexistentes"));
      const bool bIsOriginal = (StatusOf(b - 1) & kRecOriginal) != 0;
      const bool aIsOriginal = (StatusOf(a - 1) & kRecOriginal) != 0;
      const uint32_t changed = aIsOriginal && !bIsOriginal ? b - 1 : a - 1;
      const uint32_t itsOriginal = changed == a - 1 ? b - 1 : a - 1;
      // One original per changed record and the other way round: a record's values are never
      // copied into more than one row.
      if (original_[changed] != kNone || isSomeonesOriginal[itsOriginal])
        Refuse(QStringLiteral("registro de alterações (CHANGE_LOG) liga um registro a mais de um outro"));
      original_[changed] = itsOriginal;
      isSomeonesOriginal[itsOriginal] = true;
    }
    std::vector<ValueRef> values, older;
    for (size_t i = 0; i < pending_.size(); ++i) {
      Resolve(visible_[pending_[i]], values, older);
      uint64_t length = table_->Layout().FixedSize();
      for (size_t f = 0; f < fields_.size(); ++f)
        if (values[f].bits == 0) length += CheckValue(visible_[pending_[i]], fields_[f], values[f]);
      if (length > std::numeric_limits<uint32_t>::max())
        RefuseRecord(visible_[pending_[i]], QStringLiteral("registro grande demais"));
      lengths_[pending_[i]] = static_cast<uint32_t>(length);
    }
  }

  // The values of record `r`, those marked "not changed" taken from its original, or the
  // original's original, a few levels at most.
  void Resolve(uint32_t r, std::vector<ValueRef>& values, std::vector<ValueRef>& older) const {
    Values(r, values);
    uint32_t at = r;
    for (int depth = 0;; ++depth) {
      size_t missing = fields_.size();
      for (size_t f = 0; f < fields_.size() && missing == fields_.size(); ++f)
        if (values[f].bits == kFieldNotChanged) missing = f;
      if (missing == fields_.size()) return;
      at = original_[at];
      if (at == kNone)
        RefuseRecord(r, QStringLiteral("o campo '%1' está marcado como não alterado, mas o registro não tem original")
                            .arg(fields_[missing].name));
      if (depth == kDeepestChange) RefuseRecord(r, QStringLiteral("alterações encadeadas demais"));
      Values(at, older);
      for (size_t f = 0; f < fields_.size(); ++f)
        if (values[f].bits == kFieldNotChanged) values[f] = older[f];
    }
  }

  // Writes one row in the layout of RowLayout.h and answers its end.
  char* WriteRow(const std::vector<ValueRef>& values, char* row) const {
    std::memset(row, 0, table_->Layout().FixedSize());
    char* var = row + table_->Layout().FixedSize();
    for (size_t i = 0; i < fields_.size(); ++i) PutValue(static_cast<int>(i), values[i], row, var);
    return var;
  }

  // The row of a record that holds all its values itself, walked straight from the packet.
  char* WriteRecord(uint32_t r, char* row) const {
    std::memset(row, 0, table_->Layout().FixedSize());
    char* var = row + table_->Layout().FixedSize();
    const char* bits = data_ + starts_[r] + 1;
    const char* p = bits + statusBytes_;
    const char* const end = data_ + size_;
    const RowLayout& layout = table_->Layout();
    for (size_t i = 0; i < fields_.size(); ++i) {
      ValueRef v;
      v.bits = (static_cast<uint8_t>(bits[i >> 2]) >> ((i & 3) * 2)) & 3;
      const InField& field = fields_[i];
      if (v.bits == 0 && field.conv == Conv::Ansi && field.prefix == 1) {
        // The common case of a short text, without the general walk.
        uint32_t n = static_cast<uint8_t>(*p);
        const char* text = p + 1;
        p = text + n;
        while (n > 0 && text[n - 1] == '\0') --n;
        var = cp1252::ToUtf8(text, n, var);
        RowLayout::Store<uint32_t>(row + layout.SlotOffset(static_cast<int>(i)), static_cast<uint32_t>(var - row));
        continue;
      }
      if (v.bits == 0) Step(field, p, end, v);  // checked before
      PutValue(static_cast<int>(i), v, row, var);
    }
    return var;
  }

  // Puts a value (or NULL) of field `f` into the row; `var` moves past its variable bytes.
  void PutValue(int f, const ValueRef& v, char* row, char*& var) const {
    const RowLayout& layout = table_->Layout();
    const InField& field = fields_[f];
    char* slot = row + layout.SlotOffset(f);
    const bool isVar = layout.Kind(f) == StorageKind::Var;
    if (v.bits != 0) {
      row[f >> 3] = static_cast<char>(row[f >> 3] | (1 << (f & 7)));
      if (isVar) RowLayout::Store<uint32_t>(slot, static_cast<uint32_t>(var - row));
      return;
    }
    switch (field.conv) {
      case Conv::Int:
      case Conv::UInt: {
        int64_t x = 0;
        const bool s = field.conv == Conv::Int;
        switch (field.fixedBytes) {
          case 1: x = s ? static_cast<int8_t>(v.p[0]) : static_cast<uint8_t>(v.p[0]); break;
          case 2: x = s ? qFromLittleEndian<int16_t>(v.p) : qFromLittleEndian<uint16_t>(v.p); break;
          case 4: x = s ? qFromLittleEndian<int32_t>(v.p) : qFromLittleEndian<uint32_t>(v.p); break;
          default: x = static_cast<int64_t>(qFromLittleEndian<uint64_t>(v.p)); break;
        }
        switch (layout.Kind(f)) {
          case StorageKind::Int16: RowLayout::Store<int16_t>(slot, static_cast<int16_t>(x)); break;
          case StorageKind::Int32: RowLayout::Store<int32_t>(slot, static_cast<int32_t>(x)); break;
          default: RowLayout::Store<int64_t>(slot, x); break;
        }
        break;
      }
      case Conv::Bool: {
        bool on = false;
        for (uint32_t k = 0; k < field.fixedBytes; ++k) on = on || v.p[k] != 0;
        *slot = on ? 1 : 0;
        break;
      }
      case Conv::Float:
        StoreDouble(slot, field.fixedBytes == 8 ? qFromLittleEndian<double>(v.p) : qFromLittleEndian<float>(v.p));
        break;
      case Conv::Money: {
        int64_t money = 0;
        CurrencyFromDouble(field.fixedBytes == 8 ? qFromLittleEndian<double>(v.p) : qFromLittleEndian<float>(v.p), money);
        RowLayout::Store<int64_t>(slot, money);
        break;
      }
      case Conv::Bcd: {
        bool negative = false;
        int scale = 0;
        ParseBcd(v.p, negative, digits_, scale);
        if (field.type == TFieldType::ftBCD) {
          int64_t scaled = 0;
          BcdScaled(negative, digits_, scale, scaled);
          RowLayout::Store<int64_t>(slot, scaled);
        } else {
          const QByteArray text = BcdText(negative, digits_, scale);
          std::memcpy(var, text.constData(), static_cast<size_t>(text.size()));
          var += text.size();
        }
        break;
      }
      case Conv::Date: StoreDouble(slot, static_cast<double>(qFromLittleEndian<int32_t>(v.p) - kDateDelta)); break;
      case Conv::Time: StoreDouble(slot, static_cast<double>(qFromLittleEndian<int32_t>(v.p)) / kMsPerDay); break;
      case Conv::Stamp: StoreDouble(slot, StampToDateTime(qFromLittleEndian<double>(v.p))); break;
      case Conv::SqlStamp: {
        const SqlStamp s = ReadSqlStamp(v.p);
        const double date = sysutils::EncodeDate(s.year, s.month, s.day);
        const double time = sysutils::EncodeTime(s.hour, s.minute, s.second, static_cast<int>(s.msec));
        StoreDouble(slot, date < 0 ? date - time : date + time);
        break;
      }
      case Conv::Ansi: var = cp1252::ToUtf8(v.p, v.n, var); break;
      case Conv::Wide: var = WideToUtf8(v.p, v.n, var); break;
      case Conv::Bytes:
        if (v.n > 0) std::memcpy(var, v.p, v.n);
        var += v.n;
        break;
    }
    if (isVar) RowLayout::Store<uint32_t>(slot, static_cast<uint32_t>(var - row));
  }

  std::shared_ptr<Table> Build() {
    uint64_t total = 0;
    for (uint32_t length : lengths_) total += length;
    if (!RowsFit(total)) RefuseRows();
    if (total > std::numeric_limits<size_t>::max() / 2) Refuse(QStringLiteral("conteúdo grande demais"));
    Buffer rows;
    try {
      rows = Buffer::Allocate(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
      Refuse(QStringLiteral("memória insuficiente para %1 bytes").arg(total));
    }
    char* out = rows.Data();
    size_t nextPending = 0;
    std::vector<ValueRef> values, older;
    for (size_t i = 0; i < visible_.size(); ++i) {
      char* end;
      if (nextPending < pending_.size() && pending_[nextPending] == i) {
        ++nextPending;
        Resolve(visible_[i], values, older);
        end = WriteRow(values, out);
      } else {
        end = WriteRecord(visible_[i], out);
      }
      Q_ASSERT(end == out + lengths_[i]);
      out = end;
    }
    table_->AdoptRows(std::move(rows), 0, lengths_);
    return std::move(table_);
  }

  // Checks the records and builds their rows in one walk, each row right after its record is
  // read: the way of almost every packet, cheaper than checking them all first and reading them
  // all again. `p` is the first record, `end` the end of the bytes at hand, `left` the bytes from
  // `p` to the end of the packet. Answers false, having kept nothing, for what it leaves to the
  // walk over the whole bytes (CheckRecords, then Build): a record with fields marked "not
  // changed" (their values come from an original, which may come later), and any fault, which
  // that walk then names.
  bool OnePass(const char* p, const char* end, size_t left) {
    try {
      if (recordCount_ > left / (1 + statusBytes_)) return false;
      const RowLayout& layout = table_->Layout();
      const uint64_t fixedParts = uint64_t{recordCount_} * layout.FixedSize();
      if (!RowsFit(fixedParts)) return false;
      // The rows take the packet's bytes and a fixed part per record, unless texts grow in UTF-8;
      // the buffer grows on when they do, within the budget.
      Buffer rows = Buffer::Allocate(static_cast<size_t>(std::min(left + fixedParts, budget_)));
      // Its pages fault in beside the walk, as far as the packet's own size (which the rows of
      // texts in the code page take at least).
      faulter_.Start(rows.Data(), std::min(rows.Size(), left));
      struct Done {
        PageFaulter& faulter;
        ~Done() { faulter.Wait(); }
      } done{faulter_};
      size_t used = 0;
      writtenAhead_ = 0;
      std::vector<uint32_t> lengths;
      lengths.reserve(recordCount_);
      for (uint32_t r = 0; r < recordCount_;) {
        const char* q = p;
        const Walk walk = Record(r, q, end, rows, used, lengths);
        if (walk == Walk::Fault) return false;
        if (walk == Walk::Short) {
          if (!More(p, end)) return false;
          continue;
        }
        p = q;
        ++r;
      }
      if (p != end || More(p, end)) return false;  // bytes after the last record
      faulter_.Wait();
      rows.Truncate(used);
      table_->AdoptRows(std::move(rows), 0, lengths);
      return true;
    } catch (const sysutils::EDBClient&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Record `r` at `p`, its row (when it makes one) added at `used`; `p` moves past the record.
  Walk Record(uint32_t r, const char*& p, const char* end, Buffer& rows, size_t& used, std::vector<uint32_t>& lengths) {
    const RowLayout& layout = table_->Layout();
    const size_t n = fields_.size();
    if (static_cast<size_t>(end - p) < 1 + statusBytes_) return Walk::Short;
    const uint8_t status = static_cast<uint8_t>(*p);
    if (status & ~kRecKnown) return Walk::Fault;
    const char* const bits = p + 1;
    const int tailBits = static_cast<int>(n % 4) * 2;
    if (tailBits != 0 && (static_cast<uint8_t>(bits[statusBytes_ - 1]) >> tailBits) != 0) return Walk::Fault;
    const char* q = bits + statusBytes_;
    const bool visible = (status & kRecHidden) == 0;
    if (!visible) {
      // No row, but its values are checked as those of any record.
      for (size_t f = 0; f < n; ++f) {
        if (((static_cast<uint8_t>(bits[f >> 2]) >> ((f & 3) * 2)) & 3) != 0) continue;
        ValueRef v;
        const Walk walk = Step(fields_[f], q, end, v);
        if (walk != Walk::Done) return walk;
        CheckValue(r, fields_[f], v);
      }
      p = q;
      return Walk::Done;
    }
    const uint32_t fixed = layout.FixedSize();
    WriteAhead(rows, used);
    char* row = rows.Data() + used;
    char* var = row;
    if (!Room(rows, row, var, fixed)) return Walk::Fault;
    std::memset(row, 0, fixed);
    var = row + fixed;
    for (size_t i = 0; i < n; ++i) {
      const int f = static_cast<int>(i);
      const uint8_t b = (static_cast<uint8_t>(bits[i >> 2]) >> ((i & 3) * 2)) & 3;
      const InField& field = fields_[i];
      if (b != 0) {
        if (b == kFieldNotChanged) return Walk::Fault;  // the walk over the whole bytes finds its original
        row[f >> 3] = static_cast<char>(row[f >> 3] | (1 << (f & 7)));
        if (layout.Kind(f) == StorageKind::Var) RowLayout::Store<uint32_t>(row + layout.SlotOffset(f), static_cast<uint32_t>(var - row));
        continue;
      }
      if (field.conv == Conv::Ansi && field.prefix == 1) {
        // The common case of a short text, without the general walk.
        if (q >= end) return Walk::Short;
        const uint8_t count = static_cast<uint8_t>(*q);
        if (count > field.maxBytes) return Walk::Fault;
        if (count >= end - q) return Walk::Short;
        const char* text = q + 1;
        q = text + count;
        uint32_t length = count;
        while (length > 0 && text[length - 1] == '\0') --length;
        if (!Room(rows, row, var, 3 * size_t{length})) return Walk::Fault;
        var = cp1252::ToUtf8(text, length, var);
        RowLayout::Store<uint32_t>(row + layout.SlotOffset(f), static_cast<uint32_t>(var - row));
        continue;
      }
      if (field.conv == Conv::Int && field.fixedBytes == 4 && layout.Kind(f) == StorageKind::Int32) {
        // An Integer, the other common case: any four bytes are one.
        if (end - q < 4) return Walk::Short;
        RowLayout::Store<int32_t>(row + layout.SlotOffset(f), qFromLittleEndian<int32_t>(q));
        q += 4;
        continue;
      }
      ValueRef v;
      const Walk walk = Step(field, q, end, v);
      if (walk != Walk::Done) return walk;
      // Texts in the code page take at most three bytes a character in UTF-8; the rest say what
      // they take as they are checked.
      const uint64_t extra = field.conv == Conv::Ansi ? 3 * uint64_t{v.n} : CheckValue(r, field, v);
      if (!Room(rows, row, var, static_cast<size_t>(extra))) return Walk::Fault;
      PutValue(f, v, row, var);
    }
    const uint64_t length = static_cast<uint64_t>(var - row);
    if (length > std::numeric_limits<uint32_t>::max()) return Walk::Fault;
    if (lengths.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) return Walk::Fault;
    lengths.push_back(static_cast<uint32_t>(length));
    used += length;
    p = q;
    return Walk::Done;
  }

  // Asks for the lines of the rows' buffer a little ahead of `used` to be brought in for writing.
  // Its pages were just cleared by the faulting thread on the other core, so the first write to
  // each line waits for the line to come from there; asked for ahead, those fetches overlap the
  // decoding (a large load spent a tenth of its time waiting for them). A hint only: it never
  // faults, and lines past the buffer are not asked for.
  void WriteAhead(const Buffer& rows, size_t used) {
    const size_t until = std::min(used + kWriteAhead, rows.Size());
    for (; writtenAhead_ < until; writtenAhead_ += kLine) __builtin_prefetch(rows.Data() + writtenAhead_, 1);
  }

  // Makes room for `bytes` more at `var`: the buffer grows by half at least, its pages moved (see
  // Buffer.h); `row` and `var` follow. Answers false when the memory is not there.
  bool Room(Buffer& rows, char*& row, char*& var, size_t bytes) {
    const size_t varAt = static_cast<size_t>(var - rows.Data());
    if (rows.Size() - varAt >= bytes) return true;
    const size_t rowAt = static_cast<size_t>(row - rows.Data());
    faulter_.Wait();
    if (bytes > std::numeric_limits<size_t>::max() / 2 - varAt || !RowsFit(uint64_t{varAt} + bytes)) return false;
    try {
      rows.Grow(static_cast<size_t>(std::min<uint64_t>(std::max(varAt + bytes, rows.Size() + rows.Size() / 2), budget_)));
    } catch (const std::bad_alloc&) {
      return false;
    }
    row = rows.Data() + rowAt;
    var = rows.Data() + varAt;
    return true;
  }

  // Reads on: the bytes from `p` to `end` move to the start of the window (which doubles when
  // they fill half of it) and more follow them. Answers false when nothing more came (the end of
  // the packet, or no pieces to read).
  bool More(const char*& p, const char*& end) {
    if (!read_ || ended_) return false;
    const size_t keep = static_cast<size_t>(end - p);
    if (keep > windowSize_ / 2) {
      std::unique_ptr<char[]> larger(new char[windowSize_ * 2]);
      std::memcpy(larger.get(), p, keep);
      window_ = std::move(larger);
      windowSize_ *= 2;
    } else if (keep > 0) {
      std::memmove(window_.get(), p, keep);
    }
    size_t have = keep;
    while (have < windowSize_) {
      const size_t got = (*read_)(window_.get() + have, windowSize_ - have);
      if (got == 0) {
        ended_ = true;
        break;
      }
      have += got;
    }
    p = window_.get();
    end = p + have;
    return have > keep;
  }

  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // The window grows this far at most to hold the header and field list of a packet read in
  // pieces; a longer one goes to the walk over the whole bytes.
  static constexpr size_t kLongestFieldList = 16 * 1024 * 1024;
  // How far ahead of the row being built the rows' buffer is asked for (see WriteAhead): found
  // best by measure between 2 and 16 KiB.
  static constexpr size_t kWriteAhead = 4096;
  static constexpr size_t kLine = 64;
  // How many originals deep a "not changed" value is looked for; a longer chain is refused.
  static constexpr int kDeepestChange = 16;
  // The row budget (see RowBudget): at least this, or this many times the packet's bytes.
  static constexpr uint64_t kLeastRowBudget = 16 * 1024 * 1024;
  static constexpr uint64_t kRowBudgetPerByte = 4;
  // What the table keeps per row beside its bytes (block and offset), and the load its length.
  static constexpr uint64_t kRowReference = 12;

  const char* data_;
  size_t size_;
  const QString& source_;
  std::vector<InField> fields_;
  std::shared_ptr<Table> table_;
  uint32_t recordCount_ = 0;
  size_t statusBytes_ = 0;
  uint64_t packetSize_ = 0;
  uint64_t budget_ = 0;  // see RowBudget
  const char* changeLog_ = nullptr;
  uint32_t changeLogEntries_ = 0;
  std::vector<size_t> starts_;        // every record
  std::vector<uint32_t> visible_;     // the records that make the content
  std::vector<uint32_t> lengths_;     // their row lengths
  std::vector<uint32_t> pending_;     // positions in visible_ of records with "not changed" fields
  std::vector<uint32_t> original_;    // the original of every record, kNone when it has none
  mutable QByteArray digits_;
  PageFaulter faulter_;  // for the rows of the single walk
  size_t writtenAhead_ = 0;  // how far WriteAhead has asked for the rows' buffer
  // Reading in pieces (RunOnPieces).
  const PacketPieces* read_ = nullptr;
  std::unique_ptr<char[]> window_;
  size_t windowSize_ = 0;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<Table> DecodeBinaryPacket(const char* data, size_t size, const QString& source) {
  return Decoder(data, size, source).Run(false);
}

std::shared_ptr<Table> DecodeBinaryPacketCheckedFirst(const char* data, size_t size, const QString& source) {
  return Decoder(data, size, source).Run(true);
}

std::shared_ptr<Table> ReadBinaryPacket(const PacketPieces& read, size_t size, const QString& source, size_t window) {
  return Decoder(nullptr, 0, source).RunOnPieces(read, std::max<size_t>(window, 1), size);
}

}  // namespace dataset
