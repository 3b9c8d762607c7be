// The in-memory table: cursor, editing, lookup, NULLs, copying of the whole content.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/dataset/DBClient.h"
#include "platform/sysutils/Exception.h"

using namespace dataset;
using namespace dataset_test;

namespace {

QString Name(TClientDataSet& ds) { return ds.FieldByName(QStringLiteral("NomeRegra"))->AsString(); }
int Code(TClientDataSet& ds) { return ds.FieldByName(QStringLiteral("CodRegra"))->AsInteger(); }

// Record numbers start at 1, and Eof is a state of its own, separate from the position: it can be
// true while the cursor still has a readable record.
TEST(ClientDataSet, WalksRecordsFromFirstToLast) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}, {2, "b"}, {3, "c"}});
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_FALSE(ds.IsEmpty());
  std::vector<int> seen;
  // Eof turns true only when Next fails to move on from record 3, so the last record is still
  // visited before the loop ends.
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(Code(ds));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  // Past the end the cursor stays on the last record.
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(Code(ds), 3);
  // Prior steps back from record 3, not from a place behind it, and clears Eof.
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Eof());
  ds.First();
  EXPECT_TRUE(ds.Bof());
  ds.Last();
  // Last sets Eof at once, with no further Next needed, so a loop on !Eof() started after Last
  // would not run at all.
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(Code(ds), 3);
  ds.SetRecNo(2);
  EXPECT_EQ(Code(ds), 2);
  ds.SetRecNo(9);  // ignored
  EXPECT_EQ(Code(ds), 2);
}

// With no record both ends are true at once and RecNo is 0. Reading a field gives the zero value
// of the type asked for, while Delete has nothing to act on and throws.
TEST(ClientDataSet, EmptyTableIsAtEndAndReadsNull) {
  TClientDataSet ds;
  FillRules(ds, {});
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_EQ(Code(ds), 0);
  EXPECT_EQ(Name(ds), QString());
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("NomeRegra"))->IsNull());
  EXPECT_THROW(ds.Delete(), sysutils::EDatabaseError);
}

TEST(ClientDataSet, AppendPostsAtTheEndAndBecomesCurrent) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}, {2, "b"}});
  ds.Append();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  // The unposted record already counts here: an empty table with an append under way is not
  // reported as empty.
  EXPECT_FALSE(ds.IsEmpty());
  ds.FieldByName(QStringLiteral("codregra"))->SetAsInteger(7);
  EXPECT_EQ(Code(ds), 7);  // the record being edited is what fields read
  // A new record starts with every field NULL, and a field not set before Post stays so, as the
  // dump below shows.
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("NomeRegra"))->IsNull());
  ds.Post();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(Code(ds), 7);
  EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=1;NomeRegra=a", "CodRegra=2;NomeRegra=b", "CodRegra=7;NomeRegra=<null>"}));
}

TEST(ClientDataSet, EditPostCancelAndImplicitPost) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}, {2, "b"}});
  // FillRules leaves the cursor on the first record, so the edits below act on rule 1.
  ds.Edit();
  ds.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("Ação"));
  ds.Post();
  EXPECT_EQ(Name(ds), QStringLiteral("Ação"));

  ds.Edit();
  ds.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("descartado"));
  ds.Cancel();
  EXPECT_EQ(Name(ds), QStringLiteral("Ação"));

  // Moving on posts a changed record; an appended record left unchanged is dropped.
  ds.Edit();
  ds.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("movido"));
  // Next posts "movido" into record 1 and moves to record 2. The Append after it sets no field, so
  // First discards the new record instead of storing a row of NULLs.
  ds.Next();
  ds.Append();
  ds.First();
  EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=1;NomeRegra=movido", "CodRegra=2;NomeRegra=b"}));

  // Append then Cancel leaves nothing; Edit of an empty table appends.
  ds.Append();
  ds.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(9);
  // Cancel drops the appended record although a field was set, unlike a cursor move, which would
  // have posted it.
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.EmptyDataSet();
  // There is no record to edit, so the state becomes dsInsert rather than dsEdit, and callers need
  // not check for an empty table first.
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

// A write needs Edit or Append first. The refusal must leave the stored value alone, and its exact
// text is compared because it is part of the expected behaviour.
TEST(ClientDataSet, SettingAFieldOutsideEditingIsRefused) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}});
  try {
    ds.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("x"));
    FAIL() << "no error";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O conjunto de dados não está em modo de edição ou inclusão"));
  }
  EXPECT_EQ(Name(ds), QStringLiteral("a"));
}

TEST(ClientDataSet, DeleteMovesToTheNextRecordOrTheNewLast) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}, {2, "b"}, {3, "c"}});
  ds.SetRecNo(2);
  // Record 3 takes the place of the deleted one, so the cursor is already on the next record and a
  // Next here would skip it.
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(Code(ds), 3);
  EXPECT_FALSE(ds.Eof());
  // Nothing follows the deleted record, so the cursor falls back to record 1 and Eof is set. A
  // loop that deletes until Eof from record 2 on therefore ends with record 1 still in the table.
  ds.Delete();  // the last one
  EXPECT_EQ(Code(ds), 1);
  EXPECT_TRUE(ds.Eof());
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.FieldCount(), 2);

  // Deleting while appending only drops the new record.
  FillRules(ds, {{1, "a"}});
  ds.Append();
  // The new record was never posted, so only it goes; rule 1 stays.
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(ClientDataSet, LocateMatchesTheWholeTextWithCase) {
  TClientDataSet ds;
  FillRules(ds, {{1, "Total"}, {2, "total"}, {3, "Total geral"}, {4, "Ação"}});
  // Starting from the last record shows that Locate also finds matches that lie before the cursor.
  ds.Last();
  // "Total" in record 1 differs in case and "Total geral" is longer, so record 2 is the only
  // match.
  EXPECT_TRUE(ds.Locate(QStringLiteral("NomeRegra"), QStringLiteral("total")));
  EXPECT_EQ(Code(ds), 2);
  EXPECT_TRUE(ds.Locate(QStringLiteral("nomeregra"), QStringLiteral("Total")));
  EXPECT_EQ(Code(ds), 1);
  EXPECT_TRUE(ds.Locate(QStringLiteral("NomeRegra"), QStringLiteral("Ação")));
  EXPECT_EQ(Code(ds), 4);
  // The value is given as text even for an integer field: "3" finds the record whose code is 3.
  EXPECT_TRUE(ds.Locate(QStringLiteral("CodRegra"), QStringLiteral("3")));
  EXPECT_EQ(Name(ds), QStringLiteral("Total geral"));
  // Not found: the cursor stays.
  EXPECT_FALSE(ds.Locate(QStringLiteral("NomeRegra"), QStringLiteral("Tota")));
  EXPECT_FALSE(ds.Locate(QStringLiteral("NomeRegra"), QStringLiteral("acao")));
  EXPECT_EQ(Code(ds), 3);
  // An unknown field name throws, so false can only mean that no record matched.
  EXPECT_THROW(ds.Locate(QStringLiteral("Nada"), QStringLiteral("x")), sysutils::EDatabaseError);
}

TEST(ClientDataSet, EmptyDataSetKeepsTheFields) {
  TClientDataSet ds;
  DefineParameterFields(ds);
  ds.Append();
  ds.FieldByName(QStringLiteral("NomeParametro"))->SetAsString(QStringLiteral("Total"));
  ds.Post();
  ds.EmptyDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  // The dataset stays open with its four fields, so appending works again without another
  // CreateDataSet.
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 4);
  ds.Append();
  ds.FieldByName(QStringLiteral("NomeParametro"))->SetAsString(QStringLiteral("Outro"));
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(ClientDataSet, FieldLookupIgnoresLetterCase) {
  TClientDataSet ds;
  DefineParameterFields(ds);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOMEOBJETO"))->FieldName(), QStringLiteral("NomeObjeto"));
  EXPECT_EQ(ds.FindField(QStringLiteral("flagretornavalor"))->Index(), 3);
  // The whole name must match: "Nome" begins NomeParametro and NomeObjeto but finds neither.
  // FindField answers a miss with null, where FieldByName throws and names the field.
  EXPECT_EQ(ds.FindField(QStringLiteral("Nome")), nullptr);
  try {
    ds.FieldByName(QStringLiteral("AcaoValidacao"));
    FAIL() << "no error";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Campo 'AcaoValidacao' não encontrado"));
  }
}

TEST(ClientDataSet, NullAndEmptyTextAreDifferent) {
  TClientDataSet ds;
  ds.FieldDefs().Add(QStringLiteral("Texto"), TFieldType::ftString, 10);
  ds.FieldDefs().Add(QStringLiteral("Numero"), TFieldType::ftInteger);
  ds.FieldDefs().Add(QStringLiteral("Valor"), TFieldType::ftFloat);
  ds.FieldDefs().Add(QStringLiteral("Dia"), TFieldType::ftDate);
  ds.CreateDataSet();
  ds.Append();
  // Even a null QString is stored as empty text in a string field, so after Post the field is not
  // NULL.
  ds.FieldByName(QStringLiteral("Texto"))->SetAsString(QString());
  ds.Post();
  ds.Append();
  ds.Post();  // all NULL
  ds.First();
  EXPECT_FALSE(ds.Fields(0)->IsNull());
  ds.Next();
  for (int f = 0; f < ds.FieldCount(); ++f) {
    SCOPED_TRACE(ds.Fields(f)->FieldName().toStdString());
    // A NULL field reads as an empty string and 0.0 whatever its type, so only IsNull tells it
    // from a real zero or an empty text.
    EXPECT_TRUE(ds.Fields(f)->IsNull());
    EXPECT_EQ(ds.Fields(f)->AsString(), QString());
    EXPECT_EQ(ds.Fields(f)->AsFloat(), 0.0);
  }
  EXPECT_EQ(ds.Fields(1)->AsInteger(), 0);
  EXPECT_EQ(ds.Fields(3)->AsDateTime(), 0.0);
  // An empty text clears a field that is not text; Clear sets NULL.
  ds.Edit();
  ds.Fields(1)->SetAsInteger(5);
  // A number has no empty text form, so the 5 is replaced by NULL rather than by 0.
  ds.Fields(1)->SetAsString(QString());
  EXPECT_TRUE(ds.Fields(1)->IsNull());
  ds.Fields(0)->SetAsString(QStringLiteral("x"));
  // For a text field Clear is the way to reach NULL, because setting an empty string would keep it
  // non-NULL.
  ds.Fields(0)->Clear();
  EXPECT_TRUE(ds.Fields(0)->IsNull());
}

TEST(ClientDataSet, CreateDataSetRefusesUnusableDefinitions) {
  struct Case {
    const char* what;
    std::vector<std::pair<QString, TFieldType>> defs;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"duplicate in another case", {{"Nome", TFieldType::ftString}, {"NOME", TFieldType::ftInteger}}},
      {"nameless", {{"", TFieldType::ftString}}},
      {"unknown type", {{"X", TFieldType::ftUnknown}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh dataset, so definitions from one cannot cause the failure of the
    // next.
    TClientDataSet ds;
    for (const auto& [name, type] : c.defs) ds.FieldDefs().Add(name, type, 10);
    // Add itself accepts the bad definitions; the check comes in CreateDataSet, which must leave
    // the dataset closed when it throws.
    EXPECT_THROW(ds.CreateDataSet(), sysutils::EDBClient);
    EXPECT_FALSE(ds.Active());
  }
}

TEST(ClientDataSet, CopySharesTheRowsUntilOneSideChanges) {
  TClientDataSet source, copy;
  FillRules(source, {{1, "a"}, {2, "b"}, {3, "c"}});
  source.SetRecNo(2);
  copy.SetData(source);
  EXPECT_EQ(copy.Data().Shared(), source.Data().Shared());  // nothing was duplicated
  // Only the content and structure are taken over, not the position: the source is on record 2
  // while the copy starts at 1.
  EXPECT_EQ(copy.RecNo(), 1);
  EXPECT_EQ(copy.FieldDefs().Count(), 2);
  EXPECT_EQ(copy.FieldDefs()[1].Size(), 200);
  const QStringList original = Dump(source);
  EXPECT_EQ(Dump(copy), original);

  // Each side changes alone.
  copy.Edit();
  copy.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("mudado"));
  copy.Post();
  copy.Append();
  copy.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(4);
  copy.Post();
  // The first change gives the copy rows of its own, which is why the source's dump is still the
  // original one.
  EXPECT_NE(copy.Data().Shared(), source.Data().Shared());
  EXPECT_EQ(Dump(source), original);
  // The source cursor has stayed on record 2 throughout, so this removes rule 2 from the source
  // while the copy keeps it.
  source.Delete();
  EXPECT_EQ(Dump(copy), (QStringList{"CodRegra=1;NomeRegra=mudado", "CodRegra=2;NomeRegra=b", "CodRegra=3;NomeRegra=c",
                                     "CodRegra=4;NomeRegra=<null>"}));
  EXPECT_EQ(Dump(source), (QStringList{"CodRegra=1;NomeRegra=a", "CodRegra=3;NomeRegra=c"}));

  // A third copy taken after the changes, emptied, leaves the others alone.
  TClientDataSet third;
  third.SetData(copy);
  // Emptying a dataset that shares its rows must let go of them, not erase them, or copy would
  // lose its four records.
  third.EmptyDataSet();
  EXPECT_EQ(copy.RecordCount(), 4);
  third.Append();
  third.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(8);
  third.Post();
  EXPECT_EQ(copy.RecordCount(), 4);
}

TEST(ClientDataSet, ManyRewritesKeepEveryRecordIntact) {
  // Rewritten records leave their old bytes behind until the table reclaims them; the reclaiming
  // must move the live records without mixing them up, also when a copy still shares the old ones.
  TClientDataSet ds, copy;
  DefineParameterFields(ds);
  for (int i = 0; i < 50; ++i) {
    ds.Append();
    ds.Fields(0)->SetAsString(QStringLiteral("P%1").arg(i));
    ds.Post();
  }
  // Taken before the rewrites, so the copy holds on to 50 records whose third field is NULL.
  copy.SetData(ds);
  const QString longText(100, QLatin1Char('x'));
  for (int round = 0; round < 2000; ++round)
    for (int r = 1; r <= 50; r += 7) {
      ds.SetRecNo(r);
      ds.Edit();
      ds.Fields(2)->SetAsString(longText.left(50 + round % 50) + QString::number(round));
      ds.Post();
    }
  ds.SetRecNo(2);
  // Row 2 holds P1, which was never rewritten, so the walk below covers 49 records.
  ds.Delete();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const int p = ds.Fields(0)->AsString().mid(1).toInt();
    SCOPED_TRACE(p);
    // Row r holds P(r-1), so the rewritten rows are those whose number divides by 7. The last
    // round is 1999, and 50 + 1999 % 50 is 99, so each ends with 99 x's followed by "1999".
    if (p % 7 == 0) EXPECT_EQ(ds.Fields(2)->AsString(), longText.left(50 + 1999 % 50) + QStringLiteral("1999"));
    else EXPECT_TRUE(ds.Fields(2)->IsNull());
  }
  EXPECT_EQ(ds.RecordCount(), 49);
  EXPECT_EQ(copy.RecordCount(), 50);
  for (copy.First(); !copy.Eof(); copy.Next()) EXPECT_TRUE(copy.Fields(2)->IsNull());
}

TEST(ClientDataSet, CopyReplacesTheStructureAndACopyOfAClosedDataSetCloses) {
  TClientDataSet target, source;
  DefineParameterFields(target);
  FillRules(source, {{5, "x"}});
  target.SetData(source);
  // The four parameter fields are replaced by the two of the source, not merged with them.
  EXPECT_EQ(target.FieldCount(), 2);
  EXPECT_EQ(target.FindField(QStringLiteral("NomeParametro")), nullptr);
  EXPECT_EQ(Code(target), 5);

  source.Close();
  // Copying from a closed dataset is no error: the target drops what it had and closes too.
  target.SetData(source);
  EXPECT_FALSE(target.Active());
}

TEST(ClientDataSet, CloseDropsRowsAndFieldsButKeepsDefinitions) {
  TClientDataSet ds;
  FillRules(ds, {{1, "a"}});
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  // The definitions outlive the rows and fields, which is why CreateDataSet at the end succeeds
  // without adding them again.
  EXPECT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_THROW(ds.FieldByName(QStringLiteral("CodRegra")), sysutils::EDatabaseError);
  EXPECT_THROW(ds.Next(), sysutils::EDatabaseError);
  // Nothing to open from: no provider.
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const sysutils::EDBClient& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Provedor de dados ou pacote de dados ausente"));
  }
  ds.CreateDataSet();
  EXPECT_TRUE(ds.Active());
}

TEST(ClientDataSet, ParamsFollowTheCommandText) {
  TClientDataSet ds;
  ds.SetCommandText(QStringLiteral("update RegraFormulario set NomeRegra = :NomeRegra where CodRegra = :CodRegra"));
  ds.Params().ParamByName(QStringLiteral("codregra")).SetAsInteger(3);
  ds.Params().ParamByName(QStringLiteral("NomeRegra")).SetAsString(QStringLiteral("x"));
  // The parameter list is rebuilt from the new text. CodRegra occurs in both commands and keeps
  // its value 3, while NomeRegra is gone from the second and can no longer be found.
  ds.SetCommandText(QStringLiteral("delete from RegraFormulario where CodRegra = :CodRegra"));
  ASSERT_EQ(ds.Params().Count(), 1);
  EXPECT_EQ(ds.Params()[0].AsInteger(), 3);
  EXPECT_THROW(ds.Params().ParamByName(QStringLiteral("NomeRegra")), sysutils::EDatabaseError);
}

}  // namespace
