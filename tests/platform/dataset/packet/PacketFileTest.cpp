// The data packet file: round trips of every field type in both layouts, refusal of damaged files of
// the legacy layout without touching the dataset, and saves that fail without leaving a partial
// file. The binary layout's own cases are in BinaryPacketTest.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <functional>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fixtures.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/Exception.h"

using namespace dataset;
using namespace dataset_test;
using sysutils::EncodeDate;
using sysutils::EncodeTime;

namespace {

// Adds nothing to its base but a suite name. PacketLayouts derives from it too, so the plain and
// the parameterised tests work on the same dir_ member.
class PacketFile : public PacketFolder {};

// One field of every type.
void DefineEveryType(TClientDataSet& ds) {
  // The size is the length of a text and the number of decimals of the two decimal types; the
  // other types here take 0.
  struct Def {
    const char* name;
    TFieldType type;
    int size;
  };
  // The order is a contract: FillEveryType addresses the fields by position, 0 for Texto up to 14
  // for Dados. A new type therefore goes at the end, or the numbers there must move with it.
  for (const Def& d : {Def{"Texto", TFieldType::ftString, 40}, Def{"Memo", TFieldType::ftMemo, 0},
                       Def{"Pequeno", TFieldType::ftSmallint, 0}, Def{"Inteiro", TFieldType::ftInteger, 0},
                       Def{"Grande", TFieldType::ftLargeint, 0}, Def{"Real", TFieldType::ftFloat, 0},
                       Def{"Moeda", TFieldType::ftCurrency, 0}, Def{"Decimal", TFieldType::ftBCD, 2},
                       Def{"DecimalLongo", TFieldType::ftFMTBcd, 6}, Def{"Dia", TFieldType::ftDate, 0},
                       Def{"Hora", TFieldType::ftTime, 0}, Def{"DiaHora", TFieldType::ftDateTime, 0},
                       Def{"Marca", TFieldType::ftTimeStamp, 0}, Def{"Ativo", TFieldType::ftBoolean, 0},
                       Def{"Dados", TFieldType::ftBlob, 0}})
    ds.FieldDefs().Add(QString::fromLatin1(d.name), d.type, d.size);
  ds.CreateDataSet();
}

// `money`: the binary layout keeps Currency as a double, so its largest values do not come back
// exactly there.
void FillEveryType(TClientDataSet& ds, const QString& money = QStringLiteral("922337203685477,5807")) {
  DefineEveryType(ds);
  // All 256 byte values, zero included, so a blob cut at a NUL or passed through a text conversion
  // would not come back equal.
  QByteArray everyByte;
  for (int b = 0; b < 256; ++b) everyByte.append(static_cast<char>(b));
  // Values, then all NULL, then empty texts (not NULL) and extremes.
  ds.Append();
  // The check mark is outside Windows-1252, so the text survives only if it is kept as Unicode.
  ds.Fields(0)->SetAsString(QStringLiteral("Ação – “aspas” 'simples' ✓"));
  // 31 characters repeated 4000 times make 124000, with CRLF and bare LF mixed, so any line-end
  // conversion would show.
  ds.Fields(1)->SetAsString(QStringLiteral("select *\r\nfrom RegraFormulario\n").repeated(4000));
  ds.Fields(2)->SetAsInteger(-32768);
  ds.Fields(3)->SetAsInteger(2147483647);
  // Written as a subtraction because the literal 9223372036854775808 does not fit a long long
  // before the minus is applied.
  ds.Fields(4)->SetAsLargeInt(-9223372036854775807LL - 1);
  ds.Fields(5)->SetAsFloat(-1.0 / 3.0);
  ds.Fields(6)->SetAsString(money);
  ds.Fields(7)->SetAsFloat(-0.01);
  // 21 digits, more than a double or a 64-bit integer can carry, so the value is kept only if it
  // never passes through either.
  ds.Fields(8)->SetAsString(QStringLiteral("-123456789012345,678901"));
  ds.Fields(9)->SetAsDateTime(EncodeDate(1, 1, 1));
  ds.Fields(10)->SetAsDateTime(EncodeTime(23, 59, 59, 999));
  ds.Fields(11)->SetAsDateTime(EncodeDate(1899, 12, 29) + EncodeTime(12, 0, 0, 0));
  ds.Fields(12)->SetAsDateTime(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0));
  ds.Fields(13)->SetAsBoolean(true);
  ds.Fields(14)->SetAsBytes(everyByte);
  ds.Post();
  ds.Append();
  ds.Post();
  ds.Append();
  // The fields this third row leaves unset stay NULL, so it also mixes NULLs and empty values in
  // one row.
  ds.Fields(0)->SetAsString(QString());
  ds.Fields(1)->SetAsString(QString());
  ds.Fields(2)->SetAsInteger(0);
  ds.Fields(5)->SetAsFloat(0);
  ds.Fields(13)->SetAsBoolean(false);
  ds.Fields(14)->SetAsBytes(QByteArray());
  ds.Post();
  // Leaves the middle of the three rows current. A save that started at the current row would lose
  // the first one, and a loaded table must still stand on row 1.
  ds.SetRecNo(2);
}

// Everything a reader can tell apart: NULL, text, bytes and the exact numbers.
QStringList Exact(TClientDataSet& ds) {
  // Walks the whole dataset and leaves it at its end, so a caller that cares about the current row
  // must look at it before. The field definitions come first, which makes a changed name, type or
  // size differ even in a table without rows.
  QStringList out;
  for (int f = 0; f < ds.FieldCount(); ++f)
    out << QStringLiteral("%1:%2:%3").arg(ds.FieldDefs()[f].Name(), driver::FieldTypeName(ds.FieldDefs()[f].DataType())).arg(ds.FieldDefs()[f].Size());
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) {
      const TField* field = ds.Fields(f);
      // NULL is asked first because a NULL text and an empty one could read alike through
      // AsString. Blobs go as hexadecimal, since not every byte is text, and floats with 17
      // significant digits, enough to tell any two doubles apart.
      if (field->IsNull()) out << QStringLiteral("<null>");
      else if (field->DataType() == TFieldType::ftBlob) out << QString::fromLatin1(field->AsBytes().toHex());
      else if (field->DataType() == TFieldType::ftFloat) out << QString::number(field->AsFloat(), 'g', 17);
      else out << field->AsString();
    }
  return out;
}

// One run of the PacketLayouts tests. The name becomes the end of the test's name, so it may hold
// only letters, digits and underscores.
struct LayoutCase {
  const char* name;
  TPacketLayout layout;
  // UTF-8 text with a decimal comma, within what the layout can give back exactly.
  const char* money;
  QByteArray start;  // the file's first bytes
};

class PacketLayouts : public PacketFile, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PacketLayouts, EveryFieldTypeSurvivesARoundTrip) {
  TClientDataSet original, loaded;
  FillEveryType(original, QString::fromUtf8(GetParam().money));
  const QString file = Path(QStringLiteral("regra_RegraCab.ini"));
  original.SaveToFile(file, GetParam().layout);
  // The layout is not passed here: the load has to recognise it from the file itself.
  loaded.LoadFromFile(file);
  EXPECT_TRUE(loaded.Active());
  EXPECT_EQ(loaded.RecNo(), 1);
  // Exact moves the current row of both datasets, so RecNo is checked before it.
  EXPECT_EQ(Exact(loaded), Exact(original));
  EXPECT_TRUE(ReadAll(file).startsWith(GetParam().start));
  // The saved file is the only one in the folder, so a save leaves no temporary file beside it.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("regra_RegraCab.ini")});

  // A loaded table is a table like any other.
  loaded.Last();
  loaded.Edit();
  loaded.Fields(0)->SetAsString(QStringLiteral("depois"));
  loaded.Post();
  loaded.Append();
  loaded.Fields(3)->SetAsInteger(1);
  loaded.Post();
  // Three rows came from the file; the edit adds none and the append adds one.
  EXPECT_EQ(loaded.RecordCount(), 4);
}

TEST_P(PacketLayouts, AnEmptyTableKeepsItsFieldsAndSavingReplacesTheFile) {
  TClientDataSet params, loaded;
  DefineParameterFields(params);
  const QString file = Path(QStringLiteral("x_RegraParam.ini"));
  // Content that is no packet at all: the new file must start with the layout's own bytes, so it
  // cannot have been appended to the old one.
  WriteAll(file, QByteArray("antigo conteúdo"));
  params.SaveToFile(file, GetParam().layout);
  loaded.LoadFromFile(file);
  EXPECT_TRUE(loaded.IsEmpty());
  EXPECT_EQ(loaded.FieldDefs().Items(), params.FieldDefs().Items());
  EXPECT_TRUE(ReadAll(file).startsWith(GetParam().start));
}

// The money differs because a double is sure of only 15 decimal digits: 92233720368,5477 has
// exactly 15, while 922337203685477,5807, the largest Currency (a 64-bit integer divided by
// 10000), has 19. The binary start gives its length, 8, because a QByteArray built from the
// literal alone would end at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    , PacketLayouts,
    ::testing::Values(LayoutCase{"Binary", TPacketLayout::Binary, "92233720368,5477", QByteArray("\x96\x19\xE0\xBD\x01\0\0\0", 8)},
                      LayoutCase{"Legacy", TPacketLayout::Legacy, "922337203685477,5807", QByteArray("ZDPK\r\n\x1a\n")}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(PacketFile, SavingWritesTheBinaryLayoutUnlessToldOtherwise) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}});
  const QString file = Path(QStringLiteral("a.ini"));
  ds.SaveToFile(file);
  EXPECT_TRUE(ReadAll(file).startsWith(QByteArray("\x96\x19\xE0\xBD", 4)));
}

TEST_F(PacketFile, SavingAClosedDataSetIsRefused) {
  TClientDataSet ds;
  EXPECT_THROW(ds.SaveToFile(Path(QStringLiteral("a.ini"))), sysutils::EDatabaseError);
  // The refusal has to come before the file is created, not after.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("a.ini"))));
}

// ---- Damaged files ----

uint32_t Crc32(const char* p, qsizetype n) {
  // crc32_z starts from 0 and returns an unsigned long, wider than 32 bits on 64-bit Linux; the
  // upper half is always zero, so the cast loses nothing.
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(p), static_cast<size_t>(n)));
}

// Makes the length and checksum fit again, so that the checks behind them are what answers.
QByteArray Reseal(QByteArray bytes) {
  // The length at offset 12 counts the whole file, header and checksum included. It is written
  // before the checksum, which covers it; the other way round the CRC would be stale.
  qToLittleEndian<uint64_t>(static_cast<uint64_t>(bytes.size()), bytes.data() + 12);
  // The checksum is the last four bytes and covers everything before them, so it leaves itself
  // out.
  qToLittleEndian<uint32_t>(Crc32(bytes.constData(), bytes.size() - 4), bytes.data() + bytes.size() - 4);
  return bytes;
}

// One way to spoil a good packet. The function returns the spoiled bytes and leaves the good ones
// alone, so every case starts from the same packet.
struct Damage {
  const char* what;
  std::function<QByteArray(const QByteArray& good)> make;
  const char* problem;  // part of the message
};

// A packet of the rule list: CodRegra (integer) and NomeRegra (text 200), with two rows.
QByteArray RulePacket() {
  TClientDataSet ds;
  FillRules(ds, {{1, "Primeira"}, {2, "Ação"}});
  // Encodes straight from the dataset's rows, without a file, so the damage can be done in memory.
  return EncodeLegacyPacket(*ds.Data().Shared());
}

// Offsets in RulePacket: fields at 28 ("CodRegra": 7 + 8 bytes, "NomeRegra": 7 + 9), rows at 59.
constexpr int kFieldsAt = 28, kRowsAt = 59;

TEST_F(PacketFile, DamagedLegacyFilesAreRefusedAndTheDataSetStaysAsItWas) {
  const QByteArray good = RulePacket();
  // Guards the offsets: if the header or the field entry changed size, the edits below would hit
  // other bytes and fail for misleading reasons, so the test stops here.
  ASSERT_EQ(good.mid(kFieldsAt + 7, 8), QByteArray("CodRegra"));
  // Flips that leave valid text, such as 'o' to 'O' in CodRegra, can be noticed only by the
  // checksum. A row is a byte of NULL bits, four bytes of CodRegra, a four-byte text length at +5
  // and the text at +9; two fields use bits 0 and 1, so 0x80 is a stray bit. The duplicate name
  // first swaps nine bytes for nine, then sets the length to 8 and removes the filler byte;
  // CODREGRA against CodRegra shows that names are compared without regard to case.
  const std::vector<Damage> cases = {
      {"empty file", [](const QByteArray&) { return QByteArray(); }, "arquivo vazio"},
      {"cut inside the magic", [](const QByteArray& g) { return g.left(5); }, "truncado"},
      {"cut inside the header", [](const QByteArray& g) { return g.left(20); }, "truncado"},
      {"cut after the header", [](const QByteArray& g) { return g.left(kFieldsAt + 4); }, "truncado"},
      {"cut inside the rows", [](const QByteArray& g) { return g.left(kRowsAt + 10); }, "truncado"},
      {"last byte missing", [](const QByteArray& g) { return g.chopped(1); }, "truncado"},
      {"bytes after the end", [](const QByteArray& g) { return g + QByteArray("xyz"); }, "3 bytes a mais"},
      {"flipped byte in a name", [](QByteArray g) { g[kFieldsAt + 8] = static_cast<char>(g[kFieldsAt + 8] ^ 0x20); return g; }, "CRC-32"},
      {"flipped byte in a row", [](QByteArray g) { g[g.size() - 6] = static_cast<char>(g[g.size() - 6] ^ 1); return g; }, "CRC-32"},
      {"flipped byte in the checksum", [](QByteArray g) { g[g.size() - 1] = static_cast<char>(g[g.size() - 1] ^ 1); return g; }, "CRC-32"},
      {"wrong magic", [](QByteArray g) { g[0] = 'X'; return g; }, "assinatura desconhecida"},
      {"newer version", [](QByteArray g) { g[8] = 2; return Reseal(g); }, "versão 2 do formato não suportada"},
      {"unknown flags", [](QByteArray g) { g[10] = 1; return Reseal(g); }, "sinalizadores"},
      {"foreign file", [](const QByteArray&) { return QByteArray("[Regra]\r\nCodRegra=1\r\n"); }, "assinatura desconhecida"},
      {"text-mode copy", [](QByteArray g) { return g.replace("\r\n", "\n"); }, "assinatura desconhecida"},
      // Sealed again: the structure itself is wrong.
      {"no fields", [](QByteArray g) { qToLittleEndian<uint32_t>(0, g.data() + 20); return Reseal(g); }, "nenhum campo"},
      {"more fields than bytes", [](QByteArray g) { qToLittleEndian<uint32_t>(1u << 30, g.data() + 20); return Reseal(g); }, "número de campos"},
      {"more rows than bytes", [](QByteArray g) { qToLittleEndian<uint32_t>(4000000000u, g.data() + 24); return Reseal(g); }, "número de registros"},
      {"fewer rows than written", [](QByteArray g) { qToLittleEndian<uint32_t>(1, g.data() + 24); return Reseal(g); }, "após o último registro"},
      {"unknown type", [](QByteArray g) { g[kFieldsAt] = 99; return Reseal(g); }, "tipo de campo desconhecido (99)"},
      {"name longer than the file", [](QByteArray g) { qToLittleEndian<uint16_t>(60000, g.data() + kFieldsAt + 5); return Reseal(g); }, "ultrapassa o fim"},
      {"duplicate name", [](QByteArray g) { g.replace("NomeRegra", "CODREGRA\x01"); g[kFieldsAt + 15 + 5] = 8; g.remove(kFieldsAt + 15 + 7 + 8, 1); return Reseal(g); }, "duplicado"},
      {"name not UTF-8", [](QByteArray g) { g[kFieldsAt + 7] = static_cast<char>(0xC3); return Reseal(g); }, "UTF-8"},
      {"bits past the last field", [](QByteArray g) { g[kRowsAt] = static_cast<char>(g[kRowsAt] | 0x80); return Reseal(g); }, "mapa de nulos"},
      {"NULL with a value", [](QByteArray g) { g[kRowsAt] = static_cast<char>(g[kRowsAt] | 1); return Reseal(g); }, "campo nulo 'CodRegra'"},
      {"text length past the row", [](QByteArray g) { qToLittleEndian<uint32_t>(5000, g.data() + kRowsAt + 5); return Reseal(g); }, "registro 1"},
      {"text not UTF-8", [](QByteArray g) { g[kRowsAt + 9] = static_cast<char>(0xFF); return Reseal(g); }, "texto inválido"},
  };
  const QString file = Path(QStringLiteral("danificado_RegraCab.ini"));
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    TClientDataSet ds;
    FillRules(ds, {{7, "sete"}, {8, "oito"}, {9, "nove"}});
    // An unposted edit on the middle row is the state easiest to lose: a load that cleared or
    // closed the dataset before checking the file would drop it.
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("em edição"));
    WriteAll(file, d.make(good));
    try {
      ds.LoadFromFile(file);
      // ADD_FAILURE rather than FAIL, so the state checks below and the remaining cases still run.
      ADD_FAILURE() << "loaded";
    } catch (const sysutils::EDBClient& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Pacote de dados inválido no arquivo '%1': ").arg(file))) << e.what();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(d.problem))) << e.what();
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NomeRegra"))->AsString(), QStringLiteral("em edição"));
    // Cancel comes before the rows are compared: it drops the pending text, and row 2 must read
    // "oito" again as it was posted.
    ds.Cancel();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=7;NomeRegra=sete", "CodRegra=8;NomeRegra=oito", "CodRegra=9;NomeRegra=nove"}));
  }
  // The untouched packet itself loads.
  TClientDataSet ds;
  // The counterpart of the cases above: without it, a reader that refused every file would pass
  // them all.
  WriteAll(file, good);
  ds.LoadFromFile(file);
  EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=1;NomeRegra=Primeira", "CodRegra=2;NomeRegra=Ação"}));
}

TEST_F(PacketFile, ADecimalThatIsNoNumberIsRefused) {
  TClientDataSet ds;
  ds.FieldDefs().Add(QStringLiteral("Valor"), TFieldType::ftFMTBcd, 4);
  ds.CreateDataSet();
  ds.Append();
  ds.Fields(0)->SetAsString(QStringLiteral("1,5"));
  ds.Post();
  const QString file = Path(QStringLiteral("decimal.ini"));
  // The layout keeps a decimal as text, so the digits can be found and replaced in the bytes. The
  // replacement has the same length, which leaves only the checksum to renew; without Reseal the
  // CRC would answer instead of the decimal check.
  WriteAll(file, Reseal(EncodeLegacyPacket(*ds.Data().Shared()).replace("1,5", "1x5")));
  TClientDataSet target;
  try {
    target.LoadFromFile(file);
    FAIL() << "loaded";
  } catch (const sysutils::EDBClient& e) {
    // Records are counted from 1 in the message.
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("registro 1: número decimal inválido no campo 'Valor'."))) << e.what();
  }
  // A dataset that was closed before a failed load stays closed, rather than open with the fields
  // already read.
  EXPECT_FALSE(target.Active());
}

TEST_F(PacketFile, FilesThatCannotBeReadAreFileErrors) {
  struct Case {
    const char* what;
    QString path;
    const char* problem;
  };
  // Neither path yields any content to judge, so these raise EInOutError, not the EDBClient of a
  // damaged packet. Any other exception leaves the loop and fails the test.
  const std::vector<Case> cases = {
      {"missing", Path(QStringLiteral("nao_existe.ini")), "o arquivo não existe"},
      {"a folder", dir_.path(), "não é um arquivo comum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TClientDataSet ds;
    FillRules(ds, {{1, "a"}});
    try {
      ds.LoadFromFile(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const sysutils::EInOutError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível ler o arquivo '%1': %2").arg(c.path, QString::fromUtf8(c.problem)));
    }
    EXPECT_EQ(Dump(ds), QStringList{"CodRegra=1;NomeRegra=a"});
  }
}

// ---- Failed saves ----

TEST_F(PacketFile, ASaveIntoAMissingFolderWritesNothing) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}});
  const QString file = Path(QStringLiteral("sem/pasta/regra_RegraCab.ini"));
  try {
    ds.SaveToFile(file);
    FAIL() << "saved";
  } catch (const sysutils::EInOutError& e) {
    // Stops at "a pasta " so the test does not depend on how the rest of the message names the
    // folder.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não foi possível gravar o arquivo '%1': a pasta ").arg(file))) << e.what();
  }
  // Folders are listed as well as files: the save must not create "sem" on the way.
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Lowers the largest file this process may write, so that a save fails halfway through.
class FileSizeLimit {
 public:
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with EFBIG instead and the save can report it, so the signal is set
  // before the limit is lowered.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit goes down. An unprivileged process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // Undone in reverse order: the signal's default action returns only once the limit is lifted.
    // Both settings belong to the whole process, so later tests depend on this.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  // Both limits as they were, read first because the lowered limit is a copy of them.
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(PacketFile, ASaveFailingHalfwayKeepsThePreviousFileAndLeavesNoPart) {
  TClientDataSet ds;
  FillEveryType(ds);  // its memo alone is beyond the limit below
  const QString file = Path(QStringLiteral("regra_RegraCab.ini"));
  const QByteArray previous = RulePacket();
  // Written before the limit applies. The old content is a different, valid packet, so a file
  // partly or wholly replaced cannot compare equal.
  WriteAll(file, previous);
  {
    // 65536 bytes against a memo of 124000 characters. The limit lives only in this block, so the
    // checks after it run under the usual one.
    FileSizeLimit limit(64 * 1024);
    try {
      ds.SaveToFile(file);
      ADD_FAILURE() << "saved";
    } catch (const sysutils::EInOutError& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não foi possível gravar o arquivo '%1': erro de gravação (").arg(file)))
          << e.what();
    }
  }
  EXPECT_EQ(ReadAll(file), previous);
  // Lists everything in the folder, so a leftover temporary file would show under any name that is
  // not hidden.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("regra_RegraCab.ini")});
}

}  // namespace
