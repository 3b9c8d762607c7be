#include "platform/catalog/JetWriter.h"

#include <QDateTime>
#include <QSet>
#include <array>
#include <cstring>

#include "platform/catalog/JetText.h"
#include "platform/sysutils/Exception.h"

namespace catalog {

using sysutils::EDatabaseError;

namespace {

constexpr int kPage = 4096;
constexpr int kDataHeader = 14;       // page type, 1, free space, owner, 4 unknown, row count
constexpr int kMaxRowsPerPage = 255;  // rows are addressed by one byte
constexpr int kMaxRowSize = kPage - kDataHeader - 2;
constexpr int kTdefColumns = 63;  // first column entry of a table definition
constexpr int kColumnEntry = 25;
constexpr int kMapRowSize = 69;  // type byte, start page, 64-byte bitmap
constexpr int kType0Pages = 64 * 8;
constexpr int kType1PagesPerMap = (kPage - 4) * 8;
constexpr int kType1Pointers = (kMapRowSize - 1) / 4;
constexpr quint32 kMaxPages = 512 * 1024;  // 2 GB, the limit of the format
constexpr int kMaxNameLength = 64;

// Jet type codes.
constexpr int kTypeYesNo = 0x01;
constexpr int kTypeByte = 0x02;
constexpr int kTypeInt = 0x03;
constexpr int kTypeLong = 0x04;
constexpr int kTypeBinary = 0x09;
constexpr int kTypeText = 0x0A;
constexpr int kTypeOle = 0x0B;
constexpr int kTypeMemo = 0x0C;
constexpr int kTypeDecimal = 0x10;
// A memo kept inside its row: its length with this flag, then eight bytes that point nowhere.
constexpr quint32 kMemoInline = 0x80000000u;
constexpr int kMemoHeader = 12;

void Put16(QByteArray& b, int at, quint32 v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(QByteArray& b, int at, quint32 v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

void Rc4(const unsigned char* key, int keyLength, char* data, int length) {
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (int n = 0, i = 0, j = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] = static_cast<char>(data[n] ^ s[(s[i] + s[j]) & 0xFF]);
  }
}

// One column's place in the table definition and in the rows.
struct ColumnLayout {
  QString name;
  int type = 0;
  int size = 0;  // bytes
  bool fixed = false;
  int precision = 0, scale = 0;
  int fixedOffset = 0;
  int varIndex = 0;  // variable columns: its index; fixed ones: variable columns before it
};

struct TableLayout {
  QString name;
  bool system = false;
  std::vector<ColumnLayout> columns;
  int fixedSize = 0;
  int varCount = 0;
  std::vector<QByteArray> rows;  // encoded
  // Filled when pages are numbered.
  quint32 tdefPage = 0;
  std::vector<std::vector<int>> pages;  // row indexes per data page
  quint32 firstDataPage = 0;
  quint32 usageRow = 0, freeRow = 0;  // page << 8 | row
};

bool IsVariable(int type) { return type == kTypeText || type == kTypeMemo || type == kTypeBinary || type == kTypeOle; }

ColumnLayout Column(const QString& name, int type, int size) {
  ColumnLayout c;
  c.name = name;
  c.type = type;
  c.size = size;
  c.fixed = !IsVariable(type);
  return c;
}

ColumnLayout Column(const TJetColumnDef& def) {
  switch (def.type) {
    case TJetColumnType::Integer: return Column(def.name, kTypeInt, 2);
    case TJetColumnType::LongInteger: return Column(def.name, kTypeLong, 4);
    case TJetColumnType::Text: return Column(def.name, kTypeText, 2 * def.length);
    case TJetColumnType::Byte: return Column(def.name, kTypeByte, 1);
    case TJetColumnType::YesNo: return Column(def.name, kTypeYesNo, 0);
    case TJetColumnType::Memo: return Column(def.name, kTypeMemo, 0);
    case TJetColumnType::Binary: return Column(def.name, kTypeBinary, def.length);
    case TJetColumnType::Stored: break;
  }
  ColumnLayout c = Column(def.name, def.storedType, JetStoredSize(def.storedType));
  c.precision = def.precision;
  c.scale = def.scale;
  return c;
}

TableLayout Layout(const QString& name, const std::vector<ColumnLayout>& columns, bool system) {
  TableLayout t;
  t.name = name;
  t.system = system;
  for (ColumnLayout c : columns) {
    if (c.fixed) {
      c.fixedOffset = t.fixedSize;
      c.varIndex = t.varCount;
      t.fixedSize += c.size;
    } else {
      c.varIndex = t.varCount++;
    }
    t.columns.push_back(c);
  }
  return t;
}

QString TextOf(const TJetCell& cell) {
  return std::holds_alternative<QString>(cell) ? std::get<QString>(cell) : QString::number(std::get<qint64>(cell));
}

// Row: column count, fixed area, variable data, end of data, variable offsets (last first),
// variable count, null mask (bit set = not NULL).
QByteArray EncodeRow(const TableLayout& t, const std::vector<TJetCell>& cells) {
  const int n = static_cast<int>(t.columns.size());
  QByteArray fixed(t.fixedSize, '\0');
  std::vector<QByteArray> vars(t.varCount);
  QByteArray mask((n + 7) / 8, '\0');
  for (int i = 0; i < n; ++i) {
    const ColumnLayout& c = t.columns[i];
    const TJetCell& cell = cells[i];
    if (std::holds_alternative<std::monostate>(cell)) continue;
    // A Yes/No value is its bit in the mask: set is Yes.
    if (c.type == kTypeYesNo && std::get<qint64>(cell) == 0) continue;
    mask[i / 8] = static_cast<char>(mask[i / 8] | (1 << (i % 8)));
    switch (c.type) {
      case kTypeYesNo:
        break;
      case kTypeByte:
        fixed[c.fixedOffset] = static_cast<char>(std::get<qint64>(cell) & 0xFF);
        break;
      case kTypeInt:
        Put16(fixed, c.fixedOffset, static_cast<quint32>(std::get<qint64>(cell)) & 0xFFFF);
        break;
      case kTypeLong:
        Put32(fixed, c.fixedOffset, static_cast<quint32>(std::get<qint64>(cell)));
        break;
      case kTypeText:
        vars[c.varIndex] = EncodeJetText(TextOf(cell));
        break;
      case kTypeMemo: {
        const QByteArray text = EncodeJetText(TextOf(cell));
        QByteArray memo(kMemoHeader, '\0');
        Put32(memo, 0, static_cast<quint32>(text.size()) | kMemoInline);
        vars[c.varIndex] = memo + text;
        break;
      }
      case kTypeBinary:
        vars[c.varIndex] = std::get<QByteArray>(cell);
        break;
      default: {  // a stored fixed-size value, byte for byte
        const QByteArray& bytes = std::get<QByteArray>(cell);
        std::memcpy(fixed.data() + c.fixedOffset, bytes.constData(), c.size);
      }
    }
  }
  QByteArray row(2, '\0');
  Put16(row, 0, n);
  row += fixed;
  if (t.varCount > 0) {
    std::vector<int> offsets;
    for (const QByteArray& v : vars) {
      offsets.push_back(static_cast<int>(row.size()));
      row += v;
    }
    QByteArray tail(2 + 2 * t.varCount + 2, '\0');
    Put16(tail, 0, static_cast<quint32>(row.size()));  // end of data
    for (int k = 0; k < t.varCount; ++k) Put16(tail, 2 + 2 * (t.varCount - 1 - k), offsets[k]);
    Put16(tail, 2 + 2 * t.varCount, t.varCount);
    row += tail;
  }
  row += mask;
  return row;
}

QByteArray TableDefinitionPage(const TableLayout& t) {
  QByteArray p(kPage, '\0');
  p[0] = 0x02;
  p[1] = 0x01;
  Put32(p, 12, 1625);
  quint32 rowCount = 0;
  for (const auto& page : t.pages) rowCount += static_cast<quint32>(page.size());
  Put32(p, 16, rowCount);
  p[24] = 0x01;
  p[40] = t.system ? 0x53 : 0x4E;
  const int n = static_cast<int>(t.columns.size());
  Put16(p, 41, n);
  Put16(p, 43, t.varCount);
  Put16(p, 45, n);
  Put32(p, 55, t.usageRow);
  Put32(p, 59, t.freeRow);
  int at = kTdefColumns;
  for (int i = 0; i < n; ++i, at += kColumnEntry) {
    const ColumnLayout& c = t.columns[i];
    p[at] = static_cast<char>(c.type);
    Put32(p, at + 1, 1625);
    Put16(p, at + 5, i);
    Put16(p, at + 7, c.varIndex);
    Put16(p, at + 9, i);
    if (c.type == kTypeText || c.type == kTypeMemo) {
      Put16(p, at + 11, 0x0409);  // general sort order
      p[at + 16] = 0x01;          // compressed text allowed
    } else if (c.type == kTypeDecimal) {
      p[at + 11] = static_cast<char>(c.scale);
      p[at + 12] = static_cast<char>(c.precision);
    }
    p[at + 15] = c.fixed ? 0x03 : 0x02;  // fixed, may be NULL
    Put16(p, at + 21, c.fixed ? c.fixedOffset : 0);
    Put16(p, at + 23, c.size);
  }
  for (const ColumnLayout& c : t.columns) {
    const QByteArray name(reinterpret_cast<const char*>(c.name.utf16()), c.name.size() * 2);
    if (at + 2 + name.size() + 2 > kPage)
      throw EDatabaseError(
          QStringLiteral("A tabela \"%1\" tem colunas demais para uma página de definição.").arg(t.name));
    Put16(p, at, static_cast<quint32>(name.size()));
    std::memcpy(p.data() + at + 2, name.constData(), name.size());
    at += 2 + static_cast<int>(name.size());
  }
  Put16(p, at, 0xFFFF);  // no long-value columns follow
  at += 2;
  Put32(p, 8, at);
  Put16(p, 2, kPage - 8 - at);
  return p;
}

QByteArray DataPage(quint32 owner, const std::vector<const QByteArray*>& rows) {
  QByteArray p(kPage, '\0');
  p[0] = 0x01;
  p[1] = 0x01;
  Put32(p, 4, owner);
  Put16(p, 12, static_cast<quint32>(rows.size()));
  int end = kPage;
  for (size_t r = 0; r < rows.size(); ++r) {
    end -= static_cast<int>(rows[r]->size());
    std::memcpy(p.data() + end, rows[r]->constData(), rows[r]->size());
    Put16(p, kDataHeader + 2 * static_cast<int>(r), end);
  }
  Put16(p, 2, end - kDataHeader - 2 * static_cast<int>(rows.size()));
  return p;
}

// Packs encoded rows into pages in their order.
std::vector<std::vector<int>> PackRows(const std::vector<QByteArray>& rows) {
  std::vector<std::vector<int>> pages(1);
  int free = kPage - kDataHeader;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const int need = static_cast<int>(rows[r].size()) + 2;
    if (need > free || pages.back().size() >= kMaxRowsPerPage) {
      pages.emplace_back();
      free = kPage - kDataHeader;
    }
    pages.back().push_back(r);
    free -= need;
  }
  return pages;
}

QByteArray Header() {
  QByteArray p(kPage, '\0');
  p[1] = 0x01;
  std::memcpy(p.data() + 4, "Standard Jet DB", 16);
  p[0x14] = 0x01;          // Jet 4
  Put16(p, 0x3C, 1252);    // code page
  Put32(p, 0x3E, 0);       // database key 0: pages are not encrypted
  Put16(p, 0x6E, 0x0409);  // general sort order
  // Creation date as days since 30/12/1899.
  const double created = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime()) / 86400000.0;
  std::memcpy(p.data() + 0x72, &created, sizeof created);
  static const unsigned char kKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4(kKey, 4, p.data() + 0x18, 128);
  return p;
}

QByteArray Type0Map(quint32 start, const std::vector<quint32>& pages) {
  QByteArray m(kMapRowSize, '\0');
  Put32(m, 1, start);
  for (quint32 pg : pages)
    m[5 + (pg - start) / 8] = static_cast<char>(m[5 + (pg - start) / 8] | (1 << ((pg - start) % 8)));
  return m;
}

void CheckName(const QString& what, const QString& name) {
  if (name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("%1 sem nome.").arg(what));
  if (name.size() > kMaxNameLength)
    throw EDatabaseError(
        QStringLiteral("%1 \"%2\": o nome tem mais de %3 caracteres.").arg(what, name).arg(kMaxNameLength));
  if (FirstNonBmp(name) >= 0)
    throw EDatabaseError(
        QStringLiteral("%1 \"%2\": o nome tem um caractere fora do plano básico do Unicode.").arg(what, name));
}

}  // namespace

int JetStoredSize(int storedType) {
  switch (storedType) {
    case 0x05: return 8;   // currency
    case 0x06: return 4;   // single
    case 0x07: return 8;   // double
    case 0x08: return 8;   // date and time
    case 0x0F: return 16;  // GUID
    case kTypeDecimal: return 17;
    default: return 0;
  }
}

QString JetCellProblem(const TJetColumnDef& column, const TJetCell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return QString();
  auto notBytes = [&]() { return QStringLiteral("o valor não é uma sequência de bytes"); };
  switch (column.type) {
    case TJetColumnType::Integer:
    case TJetColumnType::LongInteger:
    case TJetColumnType::Byte:
    case TJetColumnType::YesNo: {
      if (!std::holds_alternative<qint64>(cell))
        return std::holds_alternative<QString>(cell)
                   ? QStringLiteral("\"%1\" não é um número inteiro").arg(std::get<QString>(cell))
                   : QStringLiteral("o valor não é um número inteiro");
      if (column.type == TJetColumnType::YesNo) return QString();
      const qint64 v = std::get<qint64>(cell);
      const char* kind = column.type == TJetColumnType::Integer ? "Integer"
                         : column.type == TJetColumnType::Byte  ? "Byte"
                                                                : "Long Integer";
      const qint64 low = column.type == TJetColumnType::Integer ? -32768
                         : column.type == TJetColumnType::Byte  ? 0
                                                                : INT32_MIN;
      const qint64 high = column.type == TJetColumnType::Integer ? 32767
                          : column.type == TJetColumnType::Byte  ? 255
                                                                 : INT32_MAX;
      if (v < low || v > high)
        return QStringLiteral("%1 não cabe numa coluna %2 (de %3 a %4)")
            .arg(v)
            .arg(QLatin1String(kind))
            .arg(low)
            .arg(high);
      return QString();
    }
    case TJetColumnType::Text:
    case TJetColumnType::Memo: {
      if (std::holds_alternative<QByteArray>(cell)) return QStringLiteral("o valor não é um texto");
      const QString text = TextOf(cell);
      const int bad = FirstNonBmp(text);
      if (bad >= 0) {
        const char32_t cp = bad + 1 < text.size() && text[bad].isHighSurrogate()
                                ? QChar::surrogateToUcs4(text[bad], text[bad + 1])
                                : text[bad].unicode();
        return QStringLiteral("o caractere U+%1 está fora do plano básico do Unicode, que um arquivo Jet não guarda")
            .arg(QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0')));
      }
      if (column.type == TJetColumnType::Text && text.size() > column.length)
        return QStringLiteral("o texto tem %1 caracteres e a coluna guarda no máximo %2")
            .arg(text.size())
            .arg(column.length);
      return QString();
    }
    case TJetColumnType::Binary:
      if (!std::holds_alternative<QByteArray>(cell)) return notBytes();
      if (std::get<QByteArray>(cell).size() > column.length)
        return QStringLiteral("o valor tem %1 bytes e a coluna guarda no máximo %2")
            .arg(std::get<QByteArray>(cell).size())
            .arg(column.length);
      return QString();
    case TJetColumnType::Stored:
      if (!std::holds_alternative<QByteArray>(cell)) return notBytes();
      if (std::get<QByteArray>(cell).size() != JetStoredSize(column.storedType))
        return QStringLiteral("o valor tem %1 bytes e um valor desse tipo tem %2")
            .arg(std::get<QByteArray>(cell).size())
            .arg(JetStoredSize(column.storedType));
      return QString();
  }
  return QString();
}

QByteArray BuildJetDatabase(const std::vector<TJetTableDef>& tables) {
  std::vector<TableLayout> layouts;
  layouts.push_back(Layout(QStringLiteral("MSysObjects"),
                           {Column(QStringLiteral("Id"), kTypeLong, 4), Column(QStringLiteral("ParentId"), kTypeLong, 4),
                            Column(QStringLiteral("Name"), kTypeText, 510), Column(QStringLiteral("Type"), kTypeInt, 2),
                            Column(QStringLiteral("Flags"), kTypeLong, 4), Column(QStringLiteral("LvProp"), kTypeOle, 0)},
                           true));
  QSet<QString> tableNames{QStringLiteral("msysobjects")};
  for (const TJetTableDef& def : tables) {
    CheckName(QStringLiteral("Tabela"), def.name);
    if (tableNames.contains(def.name.toLower()))
      throw EDatabaseError(QStringLiteral("A tabela \"%1\" aparece duas vezes.").arg(def.name));
    tableNames.insert(def.name.toLower());
    if (def.columns.empty()) throw EDatabaseError(QStringLiteral("A tabela \"%1\" não tem colunas.").arg(def.name));
    std::vector<ColumnLayout> columns;
    QSet<QString> columnNames;
    for (const TJetColumnDef& c : def.columns) {
      CheckName(QStringLiteral("Coluna da tabela \"%1\"").arg(def.name), c.name);
      if (columnNames.contains(c.name.toLower()))
        throw EDatabaseError(
            QStringLiteral("A coluna \"%1\" aparece duas vezes na tabela \"%2\".").arg(c.name, def.name));
      columnNames.insert(c.name.toLower());
      if (c.type == TJetColumnType::Text && (c.length < 1 || c.length > 255))
        throw EDatabaseError(
            QStringLiteral("A coluna de texto \"%1\" deve guardar de 1 a 255 caracteres.").arg(c.name));
      if (c.type == TJetColumnType::Binary && (c.length < 1 || c.length > 255))
        throw EDatabaseError(QStringLiteral("A coluna binária \"%1\" deve guardar de 1 a 255 bytes.").arg(c.name));
      if (c.type == TJetColumnType::Stored && JetStoredSize(c.storedType) == 0)
        throw EDatabaseError(
            QStringLiteral("A coluna \"%1\" tem o tipo %2, que não é um tipo Jet de tamanho fixo.").arg(c.name).arg(c.storedType));
      columns.push_back(Column(c));
    }
    TableLayout t = Layout(def.name, columns, false);
    for (size_t r = 0; r < def.rows.size(); ++r) {
      const auto& row = def.rows[r];
      if (row.size() != def.columns.size())
        throw EDatabaseError(QStringLiteral("Tabela \"%1\", linha %2: %3 valores para %4 colunas.")
                                 .arg(def.name)
                                 .arg(r + 1)
                                 .arg(row.size())
                                 .arg(def.columns.size()));
      for (size_t i = 0; i < row.size(); ++i) {
        const QString problem = JetCellProblem(def.columns[i], row[i]);
        if (!problem.isEmpty())
          throw EDatabaseError(QStringLiteral("Tabela \"%1\", linha %2, coluna \"%3\": %4.")
                                   .arg(def.name)
                                   .arg(r + 1)
                                   .arg(def.columns[i].name, problem));
      }
      QByteArray encoded = EncodeRow(t, row);
      if (encoded.size() > kMaxRowSize)
        throw EDatabaseError(QStringLiteral("Tabela \"%1\", linha %2: a linha ocupa %3 bytes, mais do que cabe numa "
                                            "página (%4).")
                                 .arg(def.name)
                                 .arg(r + 1)
                                 .arg(encoded.size())
                                 .arg(kMaxRowSize));
      t.rows.push_back(std::move(encoded));
    }
    layouts.push_back(std::move(t));
  }

  // Pages: 0 header, 1 usage maps, then each table's definition followed by its data pages, then
  // the usage-map pages of tables too large for a map inside a row.
  quint32 next = 2;
  for (TableLayout& t : layouts) {
    t.tdefPage = next++;
    t.firstDataPage = next;
    if (t.system)
      t.pages = {{}};  // filled below, once the other tables have their pages
    else
      t.pages = PackRows(t.rows);
    next += static_cast<quint32>(t.pages.size());
  }
  // MSysObjects: one row per table, itself included (as a system table).
  TableLayout& system = layouts.front();
  for (const TableLayout& t : layouts) {
    const qint64 flags = t.system ? qint64(0x80000002) : 0;
    system.rows.push_back(EncodeRow(system, {qint64(t.tdefPage), qint64(0x0F000001), t.name, qint64(1),
                                             qint64(static_cast<qint32>(flags)), std::monostate{}}));
  }
  system.pages = PackRows(system.rows);
  if (system.pages.size() != 1) throw EDatabaseError(QStringLiteral("Tabelas demais para um arquivo."));

  std::vector<QByteArray> mapRows;
  std::vector<QByteArray> mapPages;  // pages of type 5, numbered from `next`
  for (TableLayout& t : layouts) {
    std::vector<quint32> pages;
    for (quint32 k = 0; k < t.pages.size(); ++k) pages.push_back(t.firstDataPage + k);
    const quint32 last = pages.back();
    if (last - t.firstDataPage < kType0Pages) {
      mapRows.push_back(Type0Map(t.firstDataPage, pages));
    } else {
      QByteArray row(kMapRowSize, '\0');
      row[0] = 0x01;
      for (quint32 k = t.firstDataPage / kType1PagesPerMap; k <= last / kType1PagesPerMap; ++k) {
        if (k >= kType1Pointers) throw EDatabaseError(QStringLiteral("A tabela \"%1\" é grande demais.").arg(t.name));
        QByteArray map(kPage, '\0');
        map[0] = 0x05;
        map[1] = 0x01;
        for (quint32 pg : pages)
          if (pg / kType1PagesPerMap == k) {
            const quint32 bit = pg % kType1PagesPerMap;
            map[4 + bit / 8] = static_cast<char>(map[4 + bit / 8] | (1 << (bit % 8)));
          }
        Put32(row, 1 + 4 * static_cast<int>(k), next + static_cast<quint32>(mapPages.size()));
        mapPages.push_back(map);
      }
      mapRows.push_back(row);
    }
    t.usageRow = (1u << 8) | static_cast<quint32>(mapRows.size() - 1);
    mapRows.push_back(Type0Map(0, {}));  // no page has room kept for new rows
    t.freeRow = (1u << 8) | static_cast<quint32>(mapRows.size() - 1);
  }
  if (mapRows.size() > kMaxRowsPerPage || kDataHeader + mapRows.size() * (kMapRowSize + 2) > size_t(kPage))
    throw EDatabaseError(QStringLiteral("Tabelas demais para um arquivo."));
  if (next + mapPages.size() > kMaxPages)
    throw EDatabaseError(QStringLiteral("O arquivo passaria de 2 GB, o limite de um banco de dados Jet."));

  QByteArray image;
  image.reserve((next + static_cast<qsizetype>(mapPages.size())) * kPage);
  image += Header();
  std::vector<const QByteArray*> mapRowPointers;
  for (const QByteArray& r : mapRows) mapRowPointers.push_back(&r);
  image += DataPage(0, mapRowPointers);
  for (const TableLayout& t : layouts) {
    image += TableDefinitionPage(t);
    for (const auto& page : t.pages) {
      std::vector<const QByteArray*> rows;
      for (int r : page) rows.push_back(&t.rows[r]);
      image += DataPage(t.tdefPage, rows);
    }
  }
  for (const QByteArray& m : mapPages) image += m;
  return image;
}

}  // namespace catalog
