/*
 * Reads the tables of a Jet file through libmdb, which works on an image of the whole file held in
 * memory. The constructor checks the image, opens it and reads the catalogue; Columns and Rows
 * then open a table by name, after a check of its page usage map, and Rows decodes the values from
 * libmdb's page buffer. Around the library calls a TLibmdbMessages object redirects the
 * process-wide output streams, so these methods must not run in parallel. What it collected goes
 * into the exception or into a warning.
 */
#include "platform/catalog/JetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/catalog/JetText.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

// libmdb's header is C and not warning-clean under our flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <mdbtools.h>
#pragma GCC diagnostic pop

namespace catalog {

using sysutils::EDatabaseError;

namespace {

// Jet files are at most 2 GB; larger files are no catalogue.
constexpr qint64 kMaxFileSize = qint64(2) * 1024 * 1024 * 1024;
// Low 13 bits of an entry in a page's row table: the offset of the row in its page. The upper bits
// are flags and have to be masked off before the offset is used.
constexpr int kOffsetMask = 0x1FFF;

// libmdb writes its warnings to the C stream stderr, and hex dumps of property blocks it does not
// understand to stdout (where the catalogue tool writes its list). While one of these lives, the
// warnings go to memory and the dumps nowhere. Everything here runs on one thread; nothing else
// writes to those streams meanwhile.
class TLibmdbMessages {
 public:
  TLibmdbMessages() {
    static FILE* const nowhere = std::fopen("/dev/null", "w");
    // If /dev/null cannot be opened, stdout stays as it is, and so does stderr if there is no
    // memory stream. `nowhere` is static: it is opened once and shared by all instances.
    if (nowhere != nullptr) {
      savedOut_ = stdout;
      stdout = nowhere;
    }
    stream_ = open_memstream(&buffer_, &size_);
    if (stream_ != nullptr) {
      saved_ = stderr;
      stderr = stream_;
    }
  }
  ~TLibmdbMessages() {
    // The stream has to be closed before its buffer is freed. The buffer of open_memstream belongs
    // to the caller, hence the free.
    Take();
    std::free(buffer_);
  }
  TLibmdbMessages(const TLibmdbMessages&) = delete;
  TLibmdbMessages& operator=(const TLibmdbMessages&) = delete;

  // What libmdb wrote to stderr so far, one message per line; restores both streams.
  QString Take() {
    // Later calls find savedOut_ and stream_ cleared and just return text_. So SkippedRows can
    // search the messages and Damaged or ReportWarnings can still show them afterwards.
    if (savedOut_ != nullptr) {
      std::fflush(stdout);
      stdout = savedOut_;
      savedOut_ = nullptr;
    }
    if (stream_ != nullptr) {
      stderr = saved_;
      // open_memstream brings buffer_ and size_ up to date only on a flush or close, so the close
      // comes before the text is read.
      std::fclose(stream_);
      stream_ = nullptr;
      text_ = QString::fromUtf8(buffer_, static_cast<qsizetype>(size_)).trimmed();
      text_.replace(QLatin1Char('\n'), QStringLiteral("; "));
    }
    return text_;
  }

 private:
  FILE* stream_ = nullptr;
  FILE* saved_ = nullptr;
  FILE* savedOut_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  QString text_;
};

// Reason why `image` cannot be a Jet file libmdb may read, or an empty text.
QString CheckImage(const QByteArray& image) {
  // The length comes first, so that the signature (bytes 4 to 19) and the version byte at 0x14 can
  // be read. The 16 bytes compared include the zero that ends the 15 characters.
  if (image.size() < 0x20) return QStringLiteral("o arquivo tem só %1 bytes").arg(image.size());
  static const char kJet[] = "Standard Jet DB";
  static const char kAce[] = "Standard ACE DB";
  if (image[0] != 0 ||
      (std::memcmp(image.constData() + 4, kJet, 16) != 0 && std::memcmp(image.constData() + 4, kAce, 16) != 0))
    return QStringLiteral("o cabeçalho não é o de um banco de dados Jet");
  const int version = static_cast<unsigned char>(image[0x14]);
  if (version > MDB_VER_ACCDB_2019) return QStringLiteral("versão %1 do formato desconhecida").arg(version);
  // The page size follows from the version, and the checks below build on it: with pages of 4096
  // bytes the file needs at least 12288, which also makes byte 8192, the first of page 2,
  // readable.
  const qsizetype page = version == MDB_VER_JET3 ? 2048 : 4096;
  if (image.size() % page != 0)
    return QStringLiteral("o tamanho de %1 bytes não é múltiplo do tamanho de página, %2 bytes")
        .arg(image.size())
        .arg(page);
  if (image.size() < 3 * page) return QStringLiteral("o arquivo tem menos de três páginas");
  if (image[2 * page] != 2) return QStringLiteral("a página 2 não é a definição da tabela do sistema");
  return QString();
}

// Unsigned and little-endian: the bytes 34 12 give 0x1234. The caller makes sure that both bytes
// lie inside the image.
int Int16(const QByteArray& b, qsizetype at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// libmdb dereferences a table's page usage map without looking: a map row of length 0 leaves it
// without one. Reason why the map of the table defined at `tdefPage` is unusable, or empty.
QString UsageMapProblem(const QByteArray& image, quint32 tdefPage) {
  const int version = static_cast<unsigned char>(image[0x14]);
  const qsizetype page = version == MDB_VER_JET3 ? 2048 : 4096;
  const int usageOffset = version == MDB_VER_JET3 ? 35 : 55;
  const int rowCountOffset = version == MDB_VER_JET3 ? 0x08 : 0x0C;
  const qsizetype tdef = qsizetype(tdefPage) * page;
  if (tdef + page > image.size())
    return QStringLiteral("a definição de tabela da página %1 está fora do arquivo").arg(tdefPage);
  // The low byte is the row and the upper three bytes are the page: 0x00000501 means row 1 of page
  // 5, which starts at byte 20480 when pages have 4096 bytes.
  const quint32 pointer = static_cast<quint32>(Int16(image, tdef + usageOffset)) |
                          (static_cast<quint32>(Int16(image, tdef + usageOffset + 2)) << 16);
  const qsizetype mapPage = qsizetype(pointer >> 8) * page;
  const int row = static_cast<int>(pointer & 0xFF);
  const QString problem = QStringLiteral("o mapa de páginas da tabela da página %1 está danificado").arg(tdefPage);
  if (mapPage + page > image.size()) return problem;
  // Rows fill a page from its end downwards, so a row ends where the one before it starts, and row
  // 0 ends with the page. With a rowCountOffset of 12, row 1 has its start at byte 16 and its end
  // at byte 14. Even the entry of row 255 lies in the first 526 bytes, inside the page checked
  // above.
  const int start = Int16(image, mapPage + rowCountOffset + 2 + row * 2) & kOffsetMask;
  const int end = row == 0 ? static_cast<int>(page) : Int16(image, mapPage + rowCountOffset + row * 2) & kOffsetMask;
  if (end - start < 5) return problem;
  return QString();
}

// libmdb skips a row it cannot split and only says so: a catalogue must not lose a row quietly.
bool SkippedRows(TLibmdbMessages& messages) { return messages.Take().contains(QLatin1String("mdb_crack_row")); }

// Frees the table definition on every way out of a method, also when Damaged raises.
struct TableDeleter {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableDeleter>;

}  // namespace

// The same kinds that Decode returns as Kind::Integer; the two lists have to stay in step.
bool TJetColumnInfo::IsInteger() const {
  return type == MDB_BOOL || type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

bool TJetColumnInfo::IsText() const { return type == MDB_TEXT || type == MDB_MEMO; }

// State behind TJetFile. `mdb` reads from the bytes of `image`, which therefore must stay in place
// and unchanged as long as the handle is open.
struct TJetFile::Impl {
  QString path;
  QByteArray image;
  MdbHandle* mdb = nullptr;

  ~Impl() {
    // This body runs before the members are destroyed, so `image` still exists while libmdb
    // closes. The handle is null when the constructor raised before opening it.
    if (mdb != nullptr) {
      TLibmdbMessages quiet;
      mdb_close(mdb);
    }
  }

  [[noreturn]] void Damaged(const QString& what, TLibmdbMessages& messages) const {
    QString text = QStringLiteral("O arquivo \"%1\" está danificado: %2.").arg(path, what);
    const QString extra = messages.Take();
    if (!extra.isEmpty()) text += QStringLiteral(" Mensagens da biblioteca mdbtools: %1").arg(extra);
    throw EDatabaseError(text);
  }

  void ReportWarnings(TLibmdbMessages& messages) const {
    // Take restores stderr before qWarning runs; otherwise the warning could end up in the memory
    // stream that collects libmdb's messages.
    const QString extra = messages.Take();
    if (!extra.isEmpty()) qWarning("Arquivo \"%s\": %s", qUtf8Printable(path), qUtf8Printable(extra));
  }

  MdbCatalogEntry* Entry(const QString& table) const {
    // The first table whose name matches wins. The entry belongs to the catalogue of `mdb`, so
    // callers do not free it.
    for (guint i = 0; i < mdb->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (entry->object_type == MDB_TABLE &&
          QString::fromUtf8(entry->object_name).compare(table, Qt::CaseInsensitive) == 0)
        return entry;
    }
    throw EDatabaseError(QStringLiteral("A tabela \"%1\" não existe no arquivo \"%2\".").arg(table, path));
  }

  TablePtr Open(const QString& name, TLibmdbMessages& messages) const {
    MdbCatalogEntry* entry = Entry(name);
    // The map is checked on the image before libmdb gets to read the table. The column count is
    // compared below because ColumnsOf and Rows index the columns up to num_cols.
    const QString map = UsageMapProblem(image, static_cast<quint32>(entry->table_pg));
    if (!map.isEmpty()) Damaged(map, messages);
    TablePtr table(mdb_read_table(entry));
    if (!table) Damaged(QStringLiteral("a definição da tabela \"%1\" não pode ser lida").arg(name), messages);
    if (mdb_read_columns(table.get()) == nullptr || table->columns->len != table->num_cols)
      Damaged(QStringLiteral("as colunas da tabela \"%1\" não podem ser lidas").arg(name), messages);
    return table;
  }

  std::vector<TJetColumnInfo> ColumnsOf(MdbTableDef* table) const {
    std::vector<TJetColumnInfo> columns;
    for (guint i = 0; i < table->num_cols; ++i) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      TJetColumnInfo info{QString::fromUtf8(col->name), col->col_type};
      // Jet 4 gives the size of a text column in bytes of UTF-16.
      info.length = col->col_type == MDB_TEXT && !IS_JET3(mdb) ? col->col_size / 2 : col->col_size;
      info.precision = col->col_prec;
      info.scale = col->col_scale;
      columns.push_back(info);
    }
    return columns;
  }

  // Decodes one value of the row that mdb_crack_row split into `f`.
  TJetValue Decode(MdbTableDef* table, const MdbColumn* col, const MdbField& f, int rowStart, int rowSize,
                   TLibmdbMessages& messages) const {
    TJetValue v;
    if (col->col_type == MDB_BOOL) {  // the null bit is the value
      v.kind = TJetValue::Kind::Integer;
      v.integer = f.is_null ? 0 : 1;
      return v;
    }
    if (f.is_null) return v;
    // Points into libmdb's page buffer, which the next fetch may overwrite, so whatever is kept is
    // copied into `v`.
    const unsigned char* data = mdb->pg_buf + f.start;
    // The position of a value comes from the file and is held to its row: in a row of 50 bytes at
    // offset 4000, a value at 4040 may have at most 10 bytes.
    if (f.siz < 0 || f.start < rowStart || f.start + f.siz > rowStart + rowSize)
      Damaged(QStringLiteral("um valor da coluna \"%1\" da tabela \"%2\" está fora da sua linha")
                  .arg(QString::fromUtf8(col->name), QString::fromUtf8(table->name)),
              messages);
    auto needs = [&](int bytes) {
      if (f.siz < bytes)
        Damaged(QStringLiteral("um valor da coluna \"%1\" da tabela \"%2\" é curto demais")
                    .arg(QString::fromUtf8(col->name), QString::fromUtf8(table->name)),
                messages);
    };
    switch (col->col_type) {
      case MDB_BYTE:
        needs(1);
        v.kind = TJetValue::Kind::Integer;
        v.integer = data[0];
        return v;
      case MDB_INT:
        needs(2);
        v.kind = TJetValue::Kind::Integer;
        // The cast brings back the sign: the bytes FF FF make 65535, which becomes -1.
        v.integer = static_cast<qint16>(data[0] | (data[1] << 8));
        return v;
      case MDB_LONGINT:
        needs(4);
        v.kind = TJetValue::Kind::Integer;
        // Put together unsigned, because the top byte shifted by 24 could reach the sign bit of an
        // int.
        v.integer = static_cast<qint32>(quint32(data[0]) | (quint32(data[1]) << 8) | (quint32(data[2]) << 16) |
                                        (quint32(data[3]) << 24));
        return v;
      case MDB_TEXT:
        v.kind = TJetValue::Kind::Text;
        v.text = IS_JET3(mdb) ? sysutils::FromWin1252(reinterpret_cast<const char*>(data), f.siz)
                              : DecodeJetText(data, f.siz);
        return v;
      case MDB_BINARY:
        v.kind = TJetValue::Kind::Text;
        // The text has one character per byte; `raw` keeps the exact bytes, which are what CellOf
        // hands on for a new file.
        v.text = sysutils::FromWin1252(reinterpret_cast<const char*>(data), f.siz);
        v.raw = QByteArray(reinterpret_cast<const char*>(data), f.siz);
        return v;
      case MDB_MEMO:
      case MDB_FLOAT:
      case MDB_DOUBLE:
      case MDB_DATETIME:
      case MDB_MONEY:
      case MDB_REPID:
      case MDB_NUMERIC: {
        // libmdb's own text form; it reads at most these many bytes of the row.
        const int width = col->col_type == MDB_MEMO      ? MDB_MEMO_OVERHEAD
                          : col->col_type == MDB_FLOAT   ? 4
                          : col->col_type == MDB_REPID   ? 16
                          : col->col_type == MDB_NUMERIC ? 17
                                                         : 8;
        needs(width);
        char* s = col->col_type == MDB_NUMERIC ? mdb_numeric_to_string(mdb, f.start, col->col_scale, col->col_prec)
                                               : mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz);
        v.kind = TJetValue::Kind::Text;
        v.text = QString::fromUtf8(s);
        // libmdb allocated the string and leaves it to the caller to free.
        g_free(s);
        // A memo gets no `raw`: what its row holds can be a reference to other pages of this file,
        // which would mean nothing in another one.
        if (col->col_type != MDB_MEMO) v.raw = QByteArray(reinterpret_cast<const char*>(data), width);
        return v;
      }
      default:  // long binary (OLE) and kinds newer than Access 2003 carry no text
        // The value is not NULL but has empty text, so a caller can still tell it from a missing
        // one.
        v.kind = TJetValue::Kind::Text;
        return v;
    }
  }
};

TJetFile::TJetFile(const QString& path) : path_(path), impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  QFileInfo info(path);
  if (!info.exists()) throw EDatabaseError(QStringLiteral("O arquivo \"%1\" não existe.").arg(path));
  QFile file(path);
  if (info.isDir() || !file.open(QIODevice::ReadOnly))
    throw EDatabaseError(QStringLiteral("O arquivo \"%1\" não pode ser lido: %2.")
                             .arg(path, info.isDir() ? QStringLiteral("é uma pasta") : file.errorString()));
  // Checked before readAll, so that an oversized file is not loaded into memory first.
  if (file.size() > kMaxFileSize)
    throw EDatabaseError(QStringLiteral("O arquivo \"%1\" não é um banco de dados Jet (Access): tem %2 bytes, mais "
                                        "do que um banco de dados Jet pode ter.")
                             .arg(path)
                             .arg(file.size()));
  impl_->image = file.readAll();
  // readAll returns what it got even after an error, so the state of the file has to be asked.
  if (file.error() != QFileDevice::NoError)
    throw EDatabaseError(QStringLiteral("O arquivo \"%1\" não pode ser lido: %2.").arg(path, file.errorString()));
  const QString reason = CheckImage(impl_->image);
  if (!reason.isEmpty())
    throw EDatabaseError(
        QStringLiteral("O arquivo \"%1\" não é um banco de dados Jet (Access): %2.").arg(path, reason));
  // Page 2 defines the system table that mdb_read_catalog reads below, so its map is checked
  // before libmdb opens the image.
  const QString systemMap = UsageMapProblem(impl_->image, 2);
  if (!systemMap.isEmpty())
    throw EDatabaseError(QStringLiteral("O arquivo \"%1\" está danificado: %2.").arg(path, systemMap));

  // If Damaged raises below, this local is destroyed before impl_, so the streams are back in
  // place when ~Impl redirects them for the close.
  TLibmdbMessages messages;
  impl_->mdb = mdb_open_buffer(impl_->image.data(), static_cast<size_t>(impl_->image.size()), MDB_NOFLAGS);
  if (impl_->mdb == nullptr) impl_->Damaged(QStringLiteral("o cabeçalho não pode ser lido"), messages);
  // Sets the form in which Decode returns dates as text, day first: 31/12/1999 23:59:59.
  mdb_set_date_fmt(impl_->mdb, "%d/%m/%Y %H:%M:%S");
  // The catalogue can come back non-null with a row left out, which only the messages tell.
  if (mdb_read_catalog(impl_->mdb, MDB_TABLE) == nullptr || SkippedRows(messages))
    impl_->Damaged(QStringLiteral("a tabela do sistema MSysObjects não pode ser lida"), messages);
  impl_->ReportWarnings(messages);
}

TJetFile::~TJetFile() = default;

QStringList TJetFile::TableNames() const {
  QStringList names;
  for (guint i = 0; i < impl_->mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(impl_->mdb->catalog, i));
    if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) names << QString::fromUtf8(entry->object_name);
  }
  return names;
}

std::vector<TJetColumnInfo> TJetFile::Columns(const QString& table) {
  TLibmdbMessages messages;
  TablePtr t = impl_->Open(table, messages);
  impl_->ReportWarnings(messages);
  return impl_->ColumnsOf(t.get());
}

std::vector<TJetRow> TJetFile::Rows(const QString& tableName, int filterColumn,
                                    const std::function<bool(const TJetValue&)>& keep) {
  TLibmdbMessages messages;
  TablePtr table = impl_->Open(tableName, messages);
  MdbHandle* mdb = impl_->mdb;
  const int columnCount = static_cast<int>(table->num_cols);
  std::vector<MdbColumn*> columns(columnCount);
  for (int i = 0; i < columnCount; ++i) columns[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
  // A filter column beyond the last one turns the filter off, and all rows are returned. `keep` is
  // called only with a filter column that exists, and must be set then.
  if (filterColumn >= columnCount) filterColumn = -1;

  std::vector<TJetRow> rows;
  // At least one element, so that data() points to storage even for a table without columns.
  std::vector<MdbField> fields(std::max(columnCount, 1));
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    // mdb_fetch_row has just read row cur_row - 1 of the page in pg_buf. Its bound values cannot
    // tell NULL from empty text, so the row is split again here.
    int start = 0;
    size_t size = 0;
    // `start` still carries the flag bits of the row table, hence the mask here and below.
    if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0 ||
        mdb_crack_row(table.get(), start & kOffsetMask, size, fields.data()) < 0)
      impl_->Damaged(QStringLiteral("uma linha da tabela \"%1\" não pode ser lida").arg(tableName), messages);
    const int rowStart = start & kOffsetMask;
    const int rowSize = static_cast<int>(size);
    // Only the filter value is decoded for a dropped row, so a damaged value in its other columns
    // raises nothing.
    if (filterColumn >= 0 &&
        !keep(impl_->Decode(table.get(), columns[filterColumn], fields[filterColumn], rowStart, rowSize, messages)))
      continue;
    TJetRow row(columnCount);
    for (int i = 0; i < columnCount; ++i)
      row[i] = impl_->Decode(table.get(), columns[i], fields[i], rowStart, rowSize, messages);
    rows.push_back(std::move(row));
  }
  // mdb_fetch_row may itself have stepped over a row, which shows only in the messages. The whole
  // result is then given up rather than returned with a gap.
  if (SkippedRows(messages))
    impl_->Damaged(QStringLiteral("uma linha da tabela \"%1\" não pode ser lida").arg(tableName), messages);
  impl_->ReportWarnings(messages);
  return rows;
}

}  // namespace catalog
