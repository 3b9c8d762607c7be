/*
 * Runs one SQL text on a connection and reads its result. A run picks a statement (one shared by
 * the explicit transaction, or its own), describes it, binds the values, then executes it or opens
 * a cursor. Each fetched row overwrites a single message buffer, row_, and the readers decode a
 * column from it on demand by the offsets kept in cols_. Without an explicit transaction the run
 * gets its own, which DoFinish commits and DoAbandon commits or rolls back. Calls into the client
 * report through the connection's one status object, so a failure has to be checked before a later
 * call replaces it.
 */
#include "platform/driver/firebird/FirebirdCursor.h"

#include <cmath>
#include <cstring>

#include "platform/driver/firebird/FirebirdConnection.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"

namespace driver::fb {

namespace {

// 24 × 60 × 60 seconds × 10000 ticks = 864000000; a double, so that dividing a tick count by it
// gives the fraction of a day.
constexpr double kTicksPerDay = 864000000.0;  // the client's time unit is 1/10000 s
constexpr int kDayOffset = 15018;             // 17/11/1858 → 30/12/1899

// The exact decimal text of value × 10^scale (scale below 0), with the locale's separator.
QString ScaledText(int64_t value, int scale) {
  // The sign is split off and the negation done in unsigned arithmetic, because the lowest int64_t
  // has no positive counterpart and negating it as signed would overflow.
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  QString digits = QString::number(magnitude);
  const int decimals = -scale;
  // Pads with zeros until at least one digit stands before the separator: 5 at scale -2 becomes
  // "005", hence whole "0", fraction "05" and the text 0.05.
  if (digits.size() <= decimals) digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
  QString whole = digits.left(digits.size() - decimals);
  QString fraction = digits.right(decimals);
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  QString out = negative ? QStringLiteral("-") + whole : whole;
  // The fraction has lost its trailing zeros by now: 1250 at scale -2 gives 12.5, and 1200 gives
  // 12 with no separator.
  if (!fraction.isEmpty()) out += sysutils::FormatSettings().DecimalSeparator + fraction;
  return out;
}

double Power10(int exponent) { return std::pow(10.0, exponent); }

// value × 10^scale (scale from -18 to 0) rounded half away from zero, in integers: a double holds
// only 53 bits and would lose the last digits of large values.
int64_t Descaled(int64_t value, int scale) {
  if (scale >= 0) return value;
  // 10^19 does not fit in int64_t, so the loop below may multiply at most 18 times.
  if (scale < -18) return 0;
  int64_t power = 1;
  for (int i = 0; i < -scale; ++i) power *= 10;
  const int64_t quotient = value / power;
  const int64_t remainder = value % power;  // carries the sign of value
  // Doubling cannot overflow: the remainder is below 10^18. For -1250 at scale -2 the quotient is
  // -12 and the remainder -50; 50 × 2 reaches 100, so the result moves away from zero to -13.
  const bool up = (remainder < 0 ? -remainder : remainder) * 2 >= power;
  return up ? quotient + (value < 0 ? -1 : 1) : quotient;
}

}  // namespace

// No statement is prepared here; that waits for the first describe or run, so an error in the SQL
// text shows up there. The connection is held by reference and must outlive the cursor.
FirebirdCursor::FirebirdCursor(FirebirdConnection& conn, const QString& sql)
    : BackendCursor(sql, SqlLanguage::Firebird), conn_(conn), shared_(conn) {}

// Called while the object is still a FirebirdCursor: from the base destructor a virtual call would
// no longer reach the overrides of this class.
FirebirdCursor::~FirebirdCursor() { Abandon(); }

// Does nothing while a statement is held, so repeated runs reuse it. A new statement invalidates
// whatever was known of the previous one, hence the resets at the end.
void FirebirdCursor::Prepare(Firebird::ITransaction* tra, unsigned prefetch) {
  if (stmt_ != nullptr) return;
  // The encoded text is kept for later prepares. The flag is set only after success, so a text
  // that could not be encoded is tried again and fails again with the same kind of database error.
  if (!encoded_) {
    try {
      encodedSql_ = conn_.Codec().Encode(Text().text);
    } catch (const sysutils::Exception& e) {
      throw conn_.ErrorOf(e.Message());
    }
    encoded_ = true;
  }
  auto* st = conn_.Status();
  // Held in a local until the check has passed: after a failed prepare stmt_ is still null, and
  // the next attempt prepares again.
  Ref<Firebird::IStatement> stmt(conn_.Attachment()->prepare(st, tra, static_cast<unsigned>(encodedSql_.size()),
                                                             encodedSql_.constData(), conn_.Dialect(), prefetch));
  conn_.Check();
  stmt_ = std::move(stmt);
  described_ = false;
  inputDescribed_ = false;
  input_.Release();
  outMeta_.reset();
}

// Tries to run on a statement lent by the connection. False means stmt_ is null again and the
// caller has to prepare its own, either because nothing was lent or because the values do not fit
// the lent statement's parameters.
bool FirebirdCursor::TakeShared() {
  std::unique_ptr<RunDescription> description;
  Ref<Firebird::IStatement> lent = shared_.Borrow(Text(), description);
  if (lent == nullptr) return false;
  stmt_ = std::move(lent);
  described_ = false;
  input_.Release();
  outMeta_.reset();
  try {
    if (description != nullptr) {
      Adopt(std::move(*description));
    } else {
      // DescribeColumns looks at the parameter names of the original text, which may have none
      // although the lent statement has parameters. The input is therefore described explicitly;
      // Fits below needs it.
      DescribeColumns();
      DescribeInput();
    }
  } catch (...) {
    EndSharing(true);
    throw;
  }
  if (shared_.Fits(input_)) return true;
  // The statement itself is sound, so it goes back as not failed, together with the description
  // just made.
  EndSharing(false);
  return false;
}

// Ends the loan and does nothing when there is none, so the run's exits can call it
// unconditionally. cols_ and row_ are left alone, which keeps a row already read available after
// the statement is gone.
void FirebirdCursor::EndSharing(bool failed) noexcept {
  if (!shared_.Lent()) return;
  // Has to come before the resets: it moves outMeta_ and input_ into the description. After a
  // failure the description is dropped.
  std::unique_ptr<RunDescription> description = failed ? nullptr : KeptDescription();
  described_ = false;
  inputDescribed_ = false;
  input_.Release();
  outMeta_.reset();
  shared_.GiveBack(std::move(stmt_), std::move(description), failed);
  stmt_.reset();
}

// The reverse of KeptDescription: takes over a finished description without a call to the client.
// The row buffer is made anew, zeroed, at the recorded length.
void FirebirdCursor::Adopt(RunDescription&& description) {
  hasCursor_ = description.hasCursor;
  outMeta_ = std::move(description.outMeta);
  cols_ = std::move(description.cols);
  input_ = std::move(description.input);
  row_.assign(description.rowLength, 0);
  SetColumns(std::move(description.columns));
  described_ = true;
  inputDescribed_ = true;
}

// Gives null unless both columns and input are described, since Adopt marks both as known. The
// metadata and the input are moved out, so the cursor cannot run again on them; EndSharing clears
// the flags accordingly.
std::unique_ptr<RunDescription> FirebirdCursor::KeptDescription() noexcept {
  if (!described_ || !inputDescribed_) return nullptr;
  try {
    auto description = std::make_unique<RunDescription>();
    // The row just read stays readable: the columns are copied, not taken.
    description->cols = cols_;
    description->columns = Columns();
    description->hasCursor = hasCursor_;
    description->rowLength = static_cast<unsigned>(row_.size());
    description->outMeta = std::move(outMeta_);
    description->input = std::move(input_);
    return description;
  } catch (...) {
    // Without room the next borrower describes the statement again.
    return nullptr;
  }
}

void FirebirdCursor::PrepareToRun(Firebird::ITransaction* tra) {
  // Only the explicit transaction has shared statements; a run in its own transaction goes
  // straight to Prepare.
  if (stmt_ == nullptr && tra != nullptr && tra == conn_.ExplicitTransaction() && TakeShared()) return;
  Prepare(tra, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  // A statement kept from an earlier run or describe may already have its description, which stays
  // valid as long as the statement does.
  if (described_) return;
  try {
    DescribeColumns();
  } catch (...) {
    // Dropping the statement too makes the next run start from a fresh prepare instead of a
    // half-described statement.
    input_.Release();
    outMeta_.reset();
    stmt_.reset();
    throw;
  }
}

// The metadata is owned by a Ref before the check, so it is released if the check raises. The flag
// is set last and stays false on failure.
void FirebirdCursor::DescribeInput() {
  auto* st = conn_.Status();
  Ref<Firebird::IMessageMetadata> in(stmt_->getInputMetadata(st));
  conn_.Check();
  input_.Describe(conn_, std::move(in));
  inputDescribed_ = true;
}

void FirebirdCursor::DescribeColumns() {
  inputDescribed_ = false;
  auto* st = conn_.Status();
  // Decides how the statement is run: through openCursor when set, otherwise through execute with
  // at most one output row.
  hasCursor_ = (stmt_->getFlags(st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
  conn_.Check();
  // Every call into the client costs; a statement without named parameters (most look-ups) needs
  // no input description to run.
  input_.Release();
  // When this is skipped, inputDescribed_ stays false, and DoDescribe asks for the input later if
  // it is wanted.
  if (!Text().names.empty()) DescribeInput();
  outMeta_.reset(stmt_->getOutputMetadata(st));
  conn_.Check();
  const unsigned n = outMeta_->getCount(st);
  conn_.Check();
  cols_.assign(n, Column{});
  std::vector<TColumnInfo> columns(n);
  for (unsigned i = 0; i < n; ++i) {
    Column& c = cols_[i];
    static_cast<ItemShape&>(c) = ShapeOf(outMeta_.get(), st, i);
    // Both offsets count from the start of row_: one finds the value, the other the two-byte null
    // indicator that IsNull reads.
    c.offset = outMeta_->getOffset(st, i);
    c.nullOffset = outMeta_->getNullOffset(st, i);
    const char* alias = outMeta_->getAlias(st, i);
    conn_.Check();
    columns[i] = ColumnInfoOf(c, conn_.Codec().Decode(alias, static_cast<int>(std::strlen(alias))));
  }
  // The client writes a whole message into this buffer, so its size must be exactly what the
  // metadata states, not a sum of the column lengths.
  row_.assign(outMeta_->getMessageLength(st), 0);
  conn_.Check();
  SetColumns(std::move(columns));
  // Last, so that a failure anywhere above leaves the statement marked as not described.
  described_ = true;
}

// Answers a describe without building outMeta_, input_ or row_, and so leaves described_ false:
// the first run afterwards still goes through DescribeColumns. False means the answer could not be
// used and the caller must take the metadata path.
bool FirebirdCursor::DescribeAtOnce(TStatementInfo& info) {
  // Room for the columns and parameters of any ordinary statement; a larger one is cut short and
  // described through the metadata instead.
  constexpr unsigned kRoom = 4096;
  unsigned char answer[kRoom];
  const std::vector<unsigned char>& items = DescriptionItems();
  auto* st = conn_.Status();
  stmt_->getInfo(st, static_cast<unsigned>(items.size()), items.data(), kRoom, answer);
  conn_.Check();
  StatementDescription d;
  if (!ParseDescription(answer, kRoom, d)) return false;
  std::vector<TColumnInfo> columns;
  columns.reserve(d.columns.size());
  for (const DescribedItem& c : d.columns)
    columns.push_back(ColumnInfoOf(c, conn_.Codec().Decode(c.alias.constData(), static_cast<int>(c.alias.size()))));
  info.kind = StatementKindOf(d.type);
  info.columns = columns;
  const std::vector<QString>& names = Text().names;
  // Parameters are matched to names by position; one beyond the known names is reported with an
  // empty name.
  for (size_t i = 0; i < d.params.size(); ++i) {
    const DescribedItem& p = d.params[i];
    info.params.push_back({i < names.size() ? names[i] : QString(), FieldTypeOf(p.type, p.subType, p.scale)});
  }
  SetColumns(std::move(columns));
  return true;
}

TStatementInfo FirebirdCursor::DoDescribe() {
  if (shared_.Lent()) {
    // A run on the lifted text is under way: the text itself is a select without parameters.
    TStatementInfo info;
    info.kind = TStatementKind::skSelect;
    info.columns = Columns();
    return info;
  }
  // Remembers whether the statement was there before this call: if describing fails, only a
  // statement prepared here is thrown away.
  const bool prepared = stmt_ != nullptr;
  if (!prepared) {
    // Preparing needs a transaction. Without an explicit one a temporary transaction serves for
    // the prepare alone, and the statement outlives it for the next run.
    Firebird::ITransaction* tra = conn_.ExplicitTransaction();
    Ref<Firebird::ITransaction> own;
    if (tra == nullptr) {
      own = conn_.BeginTransaction();
      tra = own.get();
    }
    try {
      // An embedded engine is asked for the description once, below, by one information call;
      // a description made while preparing as well would be work done twice.
      Prepare(tra, conn_.Embedded() ? Firebird::IStatement::PREPARE_PREFETCH_NONE
                                    : Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    } catch (...) {
      EndQuietly(own, kRollback);
      throw;
    }
    // Preparing changes nothing: a transaction of its own just ends.
    EndQuietly(own, kRollback);
  }
  TStatementInfo info;
  // On an embedded engine each metadata question is a call into the engine of its own; one
  // information call answers them all. Through a server the client has them already from the
  // prepare, while an information call would be a round trip.
  if (!described_ && conn_.Embedded() && DescribeAtOnce(info)) return info;
  if (!described_) {
    try {
      DescribeColumns();
    } catch (...) {
      if (!prepared) {
        input_.Release();
        outMeta_.reset();
        stmt_.reset();
      }
      throw;
    }
  }
  // DescribeColumns leaves the input out when the text has no named parameters, but the count
  // below needs it.
  if (!inputDescribed_) DescribeInput();
  const unsigned type = stmt_->getType(conn_.Status());
  conn_.Check();
  info.kind = StatementKindOf(type);
  info.columns = Columns();
  const std::vector<QString>& names = Text().names;
  for (int i = 0; i < input_.Count(); ++i)
    info.params.push_back({i < static_cast<int>(names.size()) ? names[i] : QString(), input_.FieldType(i)});
  return info;
}

BackendCursor::Started FirebirdCursor::DoOpen(const std::vector<const TParam*>& values) {
  Firebird::ITransaction* tra = conn_.ExplicitTransaction();
  const bool own = tra == nullptr;
  if (own) {
    // Kept in a member, unlike in DoExecute, because the result is still being read after this
    // call returns; DoFinish or DoAbandon ends it.
    ownTra_ = conn_.BeginTransaction();
    tra = ownTra_.get();
  }
  PrepareToRun(tra);
  // Must follow PrepareToRun, which settles which statement runs and therefore which parameter
  // layout the values are written into.
  input_.Bind(conn_, tra, RunValues(values), RunNames());
  auto* st = conn_.Status();
  // No cursor but output columns means a single row, as from EXECUTE PROCEDURE: execute writes it
  // straight into row_, and there is nothing to fetch later.
  if (!hasCursor_) {
    const bool output = !cols_.empty();
    stmt_->execute(st, tra, input_.Metadata(), input_.Buffer(), output ? outMeta_.get() : nullptr,
                   output ? row_.data() : nullptr);
    conn_.Check();
    // Before the commit: the row holds only blob ids, and once the transaction is over there is
    // none left to open them in.
    if (output) KeepBlobs(tra);
    if (own) CommitOwn();
    EndSharing(false);
    return {output, !own};
  }
  rs_.reset(stmt_->openCursor(st, tra, input_.Metadata(), input_.Buffer(), outMeta_.get(), 0));
  conn_.Check();
  // Lets BlobBytes open blobs of the current row for as long as the result is open.
  runTra_ = tra;
  // The first row is fetched at once, so the caller learns here whether the result is empty. The
  // second value is true when the run used the explicit transaction.
  return {DoFetch(), !own};
}

void FirebirdCursor::KeepBlobs(Firebird::ITransaction* tra) {
  // One entry per column keeps the column index usable directly; null blobs and columns of other
  // types hold an empty array.
  keptBlobs_.assign(cols_.size(), QByteArray());
  for (size_t i = 0; i < cols_.size(); ++i)
    if (cols_[i].type == SQL_BLOB && !IsNull(static_cast<int>(i))) ReadBlob(static_cast<int>(i), tra, keptBlobs_[i]);
  blobsKept_ = true;
}

// Does nothing in an explicit transaction, whose end is the caller's decision. If the commit is
// refused, DoAbandon can still roll the transaction back.
void FirebirdCursor::CommitOwn() {
  auto* st = conn_.Status();
  if (ownTra_ != nullptr && !End(ownTra_, st, kCommit)) conn_.Raise(st);
}

int FirebirdCursor::DoExecute(const std::vector<const TParam*>& values, bool countRows) {
  Firebird::ITransaction* tra = conn_.ExplicitTransaction();
  Ref<Firebird::ITransaction> own;
  if (tra == nullptr) {
    own = conn_.BeginTransaction();
    tra = own.get();
  }
  try {
    PrepareToRun(tra);
    input_.Bind(conn_, tra, RunValues(values), RunNames());
    auto* st = conn_.Status();
    // -1 stands for "not counted". A statement with a cursor reports 0 when counting was asked
    // for, as no row is fetched from it.
    int rows = countRows ? 0 : -1;
    // A select is opened and closed without fetching: errors raised on opening are reported, its
    // rows are not read.
    if (hasCursor_) {
      Ref<Firebird::IResultSet> rs(stmt_->openCursor(st, tra, input_.Metadata(), input_.Buffer(), outMeta_.get(), 0));
      conn_.Check();
      if (!End(rs, st, kCloseResult)) conn_.Raise(st);
    } else {
      // A statement that returns a row needs a place for it even though the values are not used
      // here.
      const bool output = !cols_.empty();
      stmt_->execute(st, tra, input_.Metadata(), input_.Buffer(), output ? outMeta_.get() : nullptr,
                     output ? row_.data() : nullptr);
      conn_.Check();
      if (countRows) {
        rows = static_cast<int>(stmt_->getAffectedRecords(st));
        conn_.Check();
      }
    }
    // The statement's own transaction: a commit that fails is the statement's failure.
    if (own != nullptr && !End(own, st, kCommit)) conn_.Raise(st);
    EndSharing(false);
    return rows;
  } catch (...) {
    EndQuietly(own, kRollback);
    throw;
  }
}

// Overwrites row_, so pointers from InlineText hold only until the next fetch. Without a result
// set, as after a one-row statement, there is no further row.
bool FirebirdCursor::DoFetch() {
  if (rs_ == nullptr) return false;
  auto* st = conn_.Status();
  const int r = rs_->fetchNext(st, row_.data());
  if (r == Firebird::IStatus::RESULT_OK) return true;
  if (r == Firebird::IStatus::RESULT_NO_DATA) return false;
  conn_.Raise(st);
}

// The result is closed before its transaction is committed, and the statement is given back last.
// If a step raises, the remaining ones are left to DoAbandon. Clearing runTra_ first stops blobs
// from being opened from here on.
void FirebirdCursor::DoFinish() {
  runTra_ = nullptr;
  auto* st = conn_.Status();
  if (rs_ != nullptr && !End(rs_, st, kCloseResult)) conn_.Raise(st);
  CommitOwn();
  EndSharing(false);
}

void FirebirdCursor::DoAbandon(bool failed) noexcept {
  runTra_ = nullptr;
  blobsKept_ = false;
  keptBlobs_.clear();
  EndQuietly(rs_, kCloseResult);
  EndSharing(failed);
  if (ownTra_ == nullptr) return;
  // After a failure nothing of the statement is kept. Otherwise what it did is committed as a
  // normal end would; on a dead connection (or a refused commit) the transaction is rolled back.
  LocalStatus st;
  // The commit reports into a status of its own, so it does not overwrite an error still held in
  // the connection's status.
  if (failed || !End(ownTra_, st.get(), kCommit)) EndQuietly(ownTra_, kRollback);
}

// Values are copied out with memcpy here and in the readers below, since a typed pointer into a
// byte buffer may be misaligned.
bool FirebirdCursor::IsNull(int index) const {
  short flag = 0;
  std::memcpy(&flag, row_.data() + cols_[index].nullOffset, sizeof flag);
  return flag != 0;
}

void FirebirdCursor::ReadBlob(int index, Firebird::ITransaction* tra, QByteArray& out) const {
  ISC_QUAD id;
  // The row carries the blob's eight-byte id, not its content.
  std::memcpy(&id, Data(index), sizeof id);
  auto* st = conn_.Status();
  Ref<Firebird::IBlob> blob(conn_.Attachment()->openBlob(st, tra, &id, 0, nullptr));
  conn_.Check();
  // Segments are at most 64 KB long and so is what one call may ask for.
  constexpr qsizetype kPiece = 32768;
  qsizetype size = 0;
  // Starts from the memory the array already has, so reading blob after blob into blob_ seldom
  // allocates.
  out.resize(out.capacity() > kPiece ? out.capacity() : kPiece);
  for (;;) {
    // Keeps room for a full piece before each call. The array is never smaller than one piece, so
    // one doubling suffices: with 100 bytes read into 32768, 32668 are free and it grows to 65536.
    if (out.size() - size < kPiece) out.resize(out.size() * 2);
    unsigned got = 0;
    const int r = blob->getSegment(st, static_cast<unsigned>(kPiece), out.data() + size, &got);
    // RESULT_SEGMENT means the segment is longer than the piece asked for; the next call continues
    // with its remainder.
    if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT) {
      size += got;
      continue;
    }
    if (r == Firebird::IStatus::RESULT_NO_DATA) break;
    conn_.Raise(st);
  }
  // Cuts the array to the bytes really read; an empty blob ends up as an empty array.
  out.resize(size);
  if (!End(blob, st, kCloseBlob)) conn_.Raise(st);
}

// Without kept blobs each call reads the blob again into the one buffer blob_, so the returned
// reference is good only until the next blob is read.
const QByteArray& FirebirdCursor::BlobBytes(int index) const {
  if (blobsKept_) return keptBlobs_[index];
  if (runTra_ == nullptr) throw conn_.ErrorOf(QStringLiteral("A consulta não tem registro atual"));
  ReadBlob(index, runTra_, blob_);
  return blob_;
}

// Points into row_ without copying and gives false for a column that is not CHAR or VARCHAR. It
// does not look at the null indicator; callers that can meet null test it first.
bool FirebirdCursor::InlineText(int index, const char*& text, int& size) const {
  const Column& c = cols_[index];
  const auto* p = reinterpret_cast<const char*>(Data(index));
  if (c.type == SQL_TEXT) {
    // CHAR arrives padded to its full length: with trimming on, "AB" in a four-byte column gives
    // size 2, otherwise 4. VARCHAR is never trimmed.
    int n = static_cast<int>(c.length);
    if (conn_.TrimChar())
      while (n > 0 && p[n - 1] == ' ') --n;
    text = p;
    size = n;
    return true;
  }
  if (c.type == SQL_VARYING) {
    // VARCHAR starts with a two-byte length, followed by the text; the bytes beyond that length
    // are not part of the value.
    uint16_t n = 0;
    std::memcpy(&n, p, sizeof n);
    text = p + sizeof n;
    size = n;
    return true;
  }
  return false;
}

// Text and blobs come out as stored, in the connection's character set; other types are formatted
// first and given as UTF-8.
QByteArray FirebirdCursor::Bytes(int index) const {
  const char* text = nullptr;
  int size = 0;
  if (InlineText(index, text, size)) return QByteArray(text, size);
  if (cols_[index].type == SQL_BLOB) return BlobBytes(index);
  return AsString(index).toUtf8();
}

// The integer as stored, before the scale is applied: 12.34 in a column of scale -2 gives 1234. A
// type not listed gives 0.
int64_t FirebirdCursor::ScaledInteger(int index) const {
  const auto* p = Data(index);
  switch (cols_[index].type) {
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_LONG: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_INT64: {
      int64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_BOOLEAN: return *p != 0 ? 1 : 0;
    default: return 0;
  }
}

QString FirebirdCursor::AsString(int index) const {
  if (IsNull(index)) return QString();
  const char* text = nullptr;
  int size = 0;
  if (InlineText(index, text, size)) return conn_.Codec().Decode(text, size);
  const Column& c = cols_[index];
  switch (c.type) {
    case SQL_BLOB: {
      const QByteArray& bytes = BlobBytes(index);
      // A blob that is not text becomes one character per byte, so no byte is lost or merged by
      // decoding.
      return c.subType == isc_blob_text ? conn_.Codec().Decode(bytes) : QString::fromLatin1(bytes);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // Goes through integers, not AsFloat, so that a NUMERIC with 18 digits keeps them all.
      return c.scale < 0 ? ScaledText(ScaledInteger(index), c.scale) : QString::number(ScaledInteger(index));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return sysutils::FloatToStr(AsFloat(index));
    case SQL_BOOLEAN: return ScaledInteger(index) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TYPE_DATE: return sysutils::DateToStr(AsDateTime(index));
    case SQL_TYPE_TIME: return sysutils::ToQDateTime(AsDateTime(index)).time().toString(QStringLiteral("HH:mm:ss"));
    case SQL_TIMESTAMP: {
      const double v = AsDateTime(index);
      // A timestamp at exactly midnight is shown as a date alone; otherwise the time follows in
      // whole seconds.
      if (v == std::floor(v)) return sysutils::DateToStr(v);
      return sysutils::DateToStr(v) + QLatin1Char(' ') +
             sysutils::ToQDateTime(v).time().toString(QStringLiteral("HH:mm:ss"));
    }
    default: return QString();
  }
}

int64_t FirebirdCursor::AsLargeInt(int index) const {
  if (IsNull(index)) return 0;
  const Column& c = cols_[index];
  switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // Rounds instead of cutting: 1250 at scale -2, that is 12.50, gives 13.
      return Descaled(ScaledInteger(index), c.scale);
    case SQL_BOOLEAN: return ScaledInteger(index);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    // A date and time is rounded to the nearest day number, so 45000.75 (18:00) gives 45001, the
    // following day.
    case SQL_TIMESTAMP: return std::llround(AsFloat(index));
    default: return sysutils::StrToInt64(AsString(index));
  }
}

double FirebirdCursor::AsFloat(int index) const {
  if (IsNull(index)) return 0;
  const Column& c = cols_[index];
  const auto* p = Data(index);
  switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_BOOLEAN:
      // Divided by an exact power of ten: 1234 with two decimals reads as the double nearest 12.34.
      return static_cast<double>(ScaledInteger(index)) / Power10(-c.scale);
    case SQL_FLOAT: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    // AsFloat and AsDateTime hand types to each other without looping: dates and times are decoded
    // there, numbers here.
    case SQL_TIMESTAMP: return AsDateTime(index);
    default: return sysutils::StrToFloat(AsString(index));
  }
}

// Counts days from 30/12/1899 with the time as fraction. Day 15020 with 432000000 ticks gives 2 +
// 0.5 = 2.5, noon on 01/01/1900. Null gives 0, which only IsNull can tell from a real zero.
double FirebirdCursor::AsDateTime(int index) const {
  if (IsNull(index)) return 0;
  const auto* p = Data(index);
  switch (cols_[index].type) {
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      return static_cast<double>(d - kDayOffset);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      return t / kTicksPerDay;
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      return static_cast<double>(ts.timestamp_date - kDayOffset) + ts.timestamp_time / kTicksPerDay;
    }
    case SQL_TEXT:
    case SQL_VARYING: return sysutils::StrToDate(AsString(index));
    default: return AsFloat(index);
  }
}

QByteArray FirebirdCursor::AsBytes(int index) const {
  if (IsNull(index)) return QByteArray();
  return Bytes(index);
}

// Gives the text of AsString, but decodes into the caller's string so that its memory can be
// reused from row to row; null becomes an empty text.
void FirebirdCursor::ReadText(int index, QString& out) const {
  if (IsNull(index)) {
    out.resize(0);
    return;
  }
  const char* text = nullptr;
  int size = 0;
  if (InlineText(index, text, size)) {
    conn_.Codec().DecodeInto(text, size, out);
  } else if (cols_[index].type == SQL_BLOB && cols_[index].subType == isc_blob_text) {
    const QByteArray& bytes = BlobBytes(index);
    conn_.Codec().DecodeInto(bytes.constData(), static_cast<int>(bytes.size()), out);
  } else {
    out = AsString(index);
  }
}

}  // namespace driver::fb
