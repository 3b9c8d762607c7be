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
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/dataset/packet/BinaryPacket.h"
#include "platform/dataset/packet/ChangeLog.h"
#include "platform/dataset/packet/FieldList.h"
#include "platform/dataset/packet/Layout.h"
#include "platform/dataset/packet/PacketReader.h"
#include "platform/dataset/packet/RecordWalker.h"
#include "platform/dataset/packet/RowMaker.h"
#include "platform/dataset/packet/RowValues.h"
#include "platform/dataset/packet/Window.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

namespace {

using namespace binpacket;

// The records of a packet become rows in one of two ways. Almost every packet is read in a single
// walk that checks each record and builds its row right after (OnePass), from the whole bytes or
// from a window over a file read in pieces. A packet whose records take values from their
// originals, and any packet with a fault, is read from its whole bytes with every record checked
// first (CheckRecords, then Build), which names the fault; the single walk then leaves it to that
// reading, having kept nothing. Both walk records with the same RecordWalker: the first answers
// faults, the second raises them.
class Decoder {
 public:
  explicit Decoder(const QString& source) : source_(source) {}

  // The packet in `data`. `checkedFirst`: every record is checked before any row is built, even
  // where one walk would do.
  std::shared_ptr<Table> Decode(const char* data, size_t size, bool checkedFirst) {
    PacketReader in(data, size, source_);
    Start(ReadPacketHead(in), size);
    if (!checkedFirst) {
      PacketWindow all(data, size);
      if (OnePass(all, in.Here(), size - in.Pos())) return std::move(head_.table);
    }
    data_ = data;
    end_ = data + size;
    CheckRecords(in.Pos());
    ResolveChanges();
    return Build();
  }

  // The packet read in pieces through `read`, `window` bytes at a time (more for a longer record or
  // field list), `size` bytes expected in all. Answers nullptr for a packet that needs the reading
  // of its whole bytes.
  std::shared_ptr<Table> ReadPieces(const PacketPieces& read, size_t window, size_t size) {
    PacketWindow pieces(read, window);
    const char* p = pieces.Begin();
    for (;;) {
      // The head in the window; a window too short for it takes more.
      try {
        if (!pieces.More(p)) return nullptr;
      } catch (const std::bad_alloc&) {
        return nullptr;  // the reading of the whole bytes tells that memory is short
      }
      try {
        PacketReader in(p, static_cast<size_t>(pieces.End() - p), source_);
        PacketHead head = ReadPacketHead(in);
        const size_t first = in.Pos();
        Start(std::move(head), size);
        if (size < first || !OnePass(pieces, p + first, size - first)) return nullptr;
        return std::move(head_.table);
      } catch (const sysutils::EDBClient&) {
        // A fault, or a field list longer than the window: the whole reading tells which.
        if (pieces.Ended() || pieces.Size() >= kLongestFieldList) return nullptr;
      }
    }
  }

 private:
  [[noreturn]] void Refuse(const QString& problem) const { RefusePacket(source_, problem); }
  [[noreturn]] void RefuseRecord(uint32_t r, const QString& problem) const { RaiseFaults(data_, source_).RefuseRecord(r, problem); }

  void Start(PacketHead head, size_t size) {
    head_ = std::move(head);
    values_.emplace(head_.fields, head_.table->Layout());
    statusBytes_ = (head_.fields.size() + 3) / 4;
    packetSize_ = size;
    budget_ = RowBudget(size);
  }

  // ---- What the rows may take ----

  // What the rows of a packet of `size` bytes may take, their references in the table included. A
  // NULL costs two bits in a record and a whole slot in a row, and a text grows up to three times
  // in UTF-8: without a bound a small packet could ask for rows many times its size. Four times
  // the packet holds the rows of any packet of real values; the least bound holds any rule export.
  static uint64_t RowBudget(uint64_t size) {
    if (size > std::numeric_limits<uint64_t>::max() / kRowBudgetPerByte) return std::numeric_limits<uint64_t>::max();
    return std::max(kLeastRowBudget, kRowBudgetPerByte * size);
  }
  // The bytes the rows themselves may take, a reference for every record set apart.
  uint64_t RowBytesBudget() const {
    const uint64_t references = uint64_t{head_.recordCount} * kRowReference;
    return references <= budget_ ? budget_ - references : 0;
  }
  bool RowsFit(uint64_t bytes) const { return uint64_t{head_.recordCount} * kRowReference <= budget_ && bytes <= RowBytesBudget(); }
  [[noreturn]] void RefuseRows() const {
    Refuse(QStringLiteral("os registros ocupariam mais de %1 bytes na memória, o limite para um pacote de %2 bytes")
               .arg(budget_)
               .arg(packetSize_));
  }

  // ---- The single walk ----

  // Checks the records and builds their rows in one walk, each row right after its record is read.
  // `p` is the first record, `left` the bytes from there to the end of the packet. Answers false,
  // having kept nothing, for what it leaves to the checked reading: a record with fields marked
  // "not changed" (their values come from an original, which may come later), and any fault.
  bool OnePass(PacketWindow& window, const char* p, size_t left) {
    try {
      const uint32_t records = head_.recordCount;
      if (records > left / (1 + statusBytes_)) return false;
      const uint64_t fixedParts = uint64_t{records} * head_.table->Layout().FixedSize();
      if (!RowsFit(fixedParts)) return false;
      // The rows take the packet's bytes and a fixed part per record, unless texts grow in UTF-8;
      // the buffer grows on when they do, within the budget. Its pages fault in beside the walk as
      // far as the packet's own size, which the rows of texts in the code page take at least.
      RowMaker rows(*values_, static_cast<size_t>(std::min(left + fixedParts, RowBytesBudget())), left, RowBytesBudget(),
                    records);
      RowSizer hidden(*values_);
      const RecordWalker<AnswerFaults> walker(head_.fields, AnswerFaults{});
      for (uint32_t r = 0; r < records;) {
        const char* q = p;
        const Walk walk = OneRecord(walker, r, q, window.End(), rows, hidden);
        if (walk == Walk::Fault) return false;
        if (walk == Walk::Short) {
          if (!window.More(p)) return false;
          continue;
        }
        p = q;
        ++r;
      }
      if (p != window.End() || window.More(p)) return false;  // bytes after the last record
      head_.table->AdoptRows(rows.TakeRows(), 0, rows.Lengths());
      return true;
    } catch (const sysutils::EDBClient&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Record `r` at `p`, its row (when it makes one) added to `rows`; `p` moves past the record.
  static Walk OneRecord(const RecordWalker<AnswerFaults>& walker, uint32_t r, const char*& p, const char* end, RowMaker& rows,
                        RowSizer& hidden) {
    RecordHead head;
    Walk walk = walker.Head(r, p, end, head);
    if (walk != Walk::Done) return walk;
    if (!head.Visible()) {
      // No row, but its values are checked as those of any record.
      hidden.Begin();
      return walker.Fields(r, head, p, end, hidden);
    }
    if (!rows.Begin()) return Walk::Fault;
    walk = walker.Fields(r, head, p, end, rows);
    return walk == Walk::Done && !rows.Finish() ? Walk::Fault : walk;
  }

  // ---- The checked reading ----

  RecordWalker<RaiseFaults> Checking() const { return RecordWalker<RaiseFaults>(head_.fields, RaiseFaults(data_, source_)); }

  // Checks every record from `first` on and sizes the rows of those that make the content.
  void CheckRecords(size_t first) {
    const uint32_t records = head_.recordCount;
    if (records > (static_cast<size_t>(end_ - data_) - first) / (1 + statusBytes_))
      Refuse(QStringLiteral("número de registros (%1) maior que o pacote comporta").arg(records));
    // Every record may make a row with at least the fixed part: known before anything is kept.
    if (!RowsFit(uint64_t{records} * head_.table->Layout().FixedSize())) RefuseRows();
    starts_.resize(records);
    const RecordWalker<RaiseFaults> walker = Checking();
    RowSizer sizer(*values_);
    const char* p = data_ + first;
    for (uint32_t r = 0; r < records; ++r) {
      starts_[r] = static_cast<size_t>(p - data_);
      RecordHead head;
      walker.Head(r, p, end_, head);
      sizer.Begin();
      walker.Fields(r, head, p, end_, sizer);
      if (!head.Visible()) continue;
      uint64_t length = sizer.Length();
      if (sizer.NotChanged()) {
        // The length follows once the originals are known.
        pending_.push_back(static_cast<uint32_t>(visible_.size()));
        length = 0;
      } else if (length > std::numeric_limits<uint32_t>::max()) {
        RefuseRecord(r, QStringLiteral("registro grande demais"));
      }
      visible_.push_back(r);
      lengths_.push_back(static_cast<uint32_t>(length));
      if (visible_.size() > static_cast<size_t>(std::numeric_limits<int>::max())) Refuse(QStringLiteral("registros demais"));
    }
    if (p != end_) Refuse(QStringLiteral("%1 bytes após o último registro").arg(end_ - p));
  }

  // Links every changed record to its original and sizes the rows whose values are partly "not
  // changed", that is, their original's.
  void ResolveChanges() {
    if (pending_.empty()) return;
    original_ = LinkOriginals(head_, [this](uint32_t r) { return static_cast<uint8_t>(data_[starts_[r]]); }, source_);
    const RaiseFaults faults(data_, source_);
    RowSizer sizer(*values_);
    std::vector<ValueRef> values, older;
    for (const uint32_t at : pending_) {
      const uint32_t r = visible_[at];
      Resolve(r, values, older);
      sizer.Begin();
      for (size_t f = 0; f < values.size(); ++f)
        if (values[f].bits == 0) sizer.Value(r, f, values[f], faults);
      if (sizer.Length() > std::numeric_limits<uint32_t>::max()) RefuseRecord(r, QStringLiteral("registro grande demais"));
      lengths_[at] = static_cast<uint32_t>(sizer.Length());
    }
  }

  // The fields of record `r`, walked again from its start (the record was checked before).
  void ValuesOfRecord(uint32_t r, std::vector<ValueRef>& out) const {
    out.resize(head_.fields.size());
    const RecordWalker<RaiseFaults> walker = Checking();
    const char* p = data_ + starts_[r];
    RecordHead head;
    walker.Head(r, p, end_, head);
    ValuesOf sink(out);
    walker.Fields(r, head, p, end_, sink);
  }

  // The values of record `r`, those marked "not changed" taken from its original, or the
  // original's original, a few levels at most.
  void Resolve(uint32_t r, std::vector<ValueRef>& values, std::vector<ValueRef>& older) const {
    ValuesOfRecord(r, values);
    uint32_t at = r;
    for (int depth = 0;; ++depth) {
      size_t missing = values.size();
      for (size_t f = 0; f < values.size() && missing == values.size(); ++f)
        if (values[f].bits == kFieldNotChanged) missing = f;
      if (missing == values.size()) return;
      at = original_[at];
      if (at == kNoOriginal)
        RefuseRecord(r, QStringLiteral("o campo '%1' está marcado como não alterado, mas o registro não tem original")
                            .arg(head_.fields[missing].name));
      if (depth == kDeepestChange) RefuseRecord(r, QStringLiteral("alterações encadeadas demais"));
      ValuesOfRecord(at, older);
      for (size_t f = 0; f < values.size(); ++f)
        if (values[f].bits == kFieldNotChanged) values[f] = older[f];
    }
  }

  // The rows of the records checked, into one buffer of their exact size.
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
    const RecordWalker<RaiseFaults> walker = Checking();
    RowWriter writer(*values_);
    char* out = rows.Data();
    size_t nextPending = 0;
    std::vector<ValueRef> values, older;
    for (size_t i = 0; i < visible_.size(); ++i) {
      const uint32_t r = visible_[i];
      char* end;
      if (nextPending < pending_.size() && pending_[nextPending] == i) {
        ++nextPending;
        Resolve(r, values, older);
        end = values_->PutRow(values, out);
      } else {
        const char* p = data_ + starts_[r];
        RecordHead head;
        walker.Head(r, p, end_, head);
        writer.Begin(out);
        walker.Fields(r, head, p, end_, writer);
        end = writer.End();
      }
      Q_ASSERT(end == out + lengths_[i]);
      out = end;
    }
    head_.table->AdoptRows(std::move(rows), 0, lengths_);
    return std::move(head_.table);
  }

  // The window grows this far at most to hold the head of a packet read in pieces; a longer one
  // goes to the reading of the whole bytes.
  static constexpr size_t kLongestFieldList = 16 * 1024 * 1024;
  // How many originals deep a "not changed" value is looked for; a longer chain is refused.
  static constexpr int kDeepestChange = 16;
  // The row budget (see RowBudget): at least this, or this many times the packet's bytes.
  static constexpr uint64_t kLeastRowBudget = 16 * 1024 * 1024;
  static constexpr uint64_t kRowBudgetPerByte = 4;
  // What the table keeps per row beside its bytes (block and offset), and the load its length.
  static constexpr uint64_t kRowReference = 12;

  const QString& source_;
  PacketHead head_;
  std::optional<RowValues> values_;
  size_t statusBytes_ = 0;
  uint64_t packetSize_ = 0;
  uint64_t budget_ = 0;  // see RowBudget
  // The checked reading, over the whole bytes.
  const char* data_ = nullptr;
  const char* end_ = nullptr;
  std::vector<size_t> starts_;       // every record
  std::vector<uint32_t> visible_;    // the records that make the content
  std::vector<uint32_t> lengths_;    // their row lengths
  std::vector<uint32_t> pending_;    // positions in visible_ of records with "not changed" fields
  std::vector<uint32_t> original_;   // the original of every record, kNoOriginal when it has none
};

}  // namespace

std::shared_ptr<Table> DecodeBinaryPacket(const char* data, size_t size, const QString& source) {
  return Decoder(source).Decode(data, size, false);
}

std::shared_ptr<Table> DecodeBinaryPacketCheckedFirst(const char* data, size_t size, const QString& source) {
  return Decoder(source).Decode(data, size, true);
}

std::shared_ptr<Table> ReadBinaryPacket(const PacketPieces& read, size_t size, const QString& source, size_t window) {
  return Decoder(source).ReadPieces(read, std::max<size_t>(window, 1), size);
}

}  // namespace dataset
