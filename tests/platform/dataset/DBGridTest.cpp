// The grid over a client dataset, shown offscreen: rows, columns, and the current record followed
// both ways.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "Fixtures.h"
#include "platform/dataset/DBGrids.h"

using namespace dataset;
using namespace dataset_test;

namespace {

// The members are destroyed in reverse order, so the grid goes before the source it shows, and the
// source before its dataset.
class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    FillRules(rules_, {{1, "Primeira"}, {2, "Segunda"}, {3, "Terceira"}});
    source_.SetDataSet(&rules_);
    grid_.AddColumn(QStringLiteral("CodRegra"), QStringLiteral("Cód. Regra"), 67);
    grid_.AddColumn(QStringLiteral("NomeRegra"), QStringLiteral("Nome Regra"), 114);
    grid_.SetDataSource(&source_);
    grid_.resize(400, 300);
    grid_.show();
    // Clicks and row rectangles need a window that is laid out and shown. If this assertion fails,
    // the test body does not run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  }
  QString Cell(int row, int column) const { return grid_.model()->index(row, column).data().toString(); }
  // Returns -1 when no row is selected and also when several are, so a comparison with a row
  // number proves a single selection as well.
  int SelectedRow() const {
    const auto rows = grid_.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows[0].row() : -1;
  }
  void ClickRow(int row) {
    // visualRect gives viewport coordinates, so the click must go to the viewport and not to the
    // grid widget itself.
    const QRect r = grid_.visualRect(grid_.model()->index(row, 1));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, r.center());
  }

  TClientDataSet rules_;
  TDataSource source_;
  TDBGrid grid_;
};

TEST_F(Grid, ShowsTheRowsUnderTheColumnTitles) {
  ASSERT_EQ(grid_.model()->rowCount(), 3);
  ASSERT_EQ(grid_.model()->columnCount(), 2);
  EXPECT_EQ(grid_.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Cód. Regra"));
  EXPECT_EQ(Cell(2, 0), QStringLiteral("3"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("Segunda"));
  EXPECT_EQ(grid_.columnWidth(0), 67);
  EXPECT_EQ(grid_.columnWidth(1), 114);
  EXPECT_EQ(grid_.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid_.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid_.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  // The selected row must keep its colour when the grid loses focus, because it marks the current
  // record.
  EXPECT_EQ(grid_.palette().color(QPalette::Inactive, QPalette::Highlight),
            grid_.palette().color(QPalette::Active, QPalette::Highlight));
  // The first record is current once the fixture is filled, and the grid selects it without any
  // cursor move.
  EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(Grid, FollowsTheCursorBothWays) {
  rules_.Next();
  rules_.Next();
  // Rows count from 0 and records from 1: two moves from record 1 reach record 3, which is row 2.
  EXPECT_EQ(SelectedRow(), 2);
  ClickRow(1);
  // The other direction: selecting a row with the mouse, or with a key as below, moves the
  // dataset's cursor.
  EXPECT_EQ(rules_.RecNo(), 2);
  EXPECT_EQ(rules_.FieldByName(QStringLiteral("NomeRegra"))->AsString(), QStringLiteral("Segunda"));
  QTest::keyClick(grid_.viewport(), Qt::Key_Down);
  EXPECT_EQ(rules_.RecNo(), 3);

  QSignalSpy doubleClicks(&grid_, &TDBGrid::DblClick);
  const QRect r = grid_.visualRect(grid_.model()->index(0, 0));
  QTest::mouseDClick(grid_.viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(doubleClicks.count(), 1);
  // The double click also makes its row current, so a handler can read the record from the
  // dataset.
  EXPECT_EQ(rules_.RecNo(), 1);
}

TEST_F(Grid, EditsMoveSingleRowsAndOnlyNewContentResets) {
  // The spies tell the two ways of updating apart: single edits should arrive as row changes,
  // while a reset would make the view throw away its state, such as the selection.
  QSignalSpy resets(grid_.model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(grid_.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(grid_.model(), &QAbstractItemModel::rowsRemoved);
  rules_.Append();
  rules_.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(4);
  rules_.Post();
  // Append and Post together announce one new row, not one each.
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(Cell(3, 0), QStringLiteral("4"));
  EXPECT_EQ(SelectedRow(), 3);
  rules_.First();
  rules_.Edit();
  rules_.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("Mudada"));
  rules_.Post();
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Mudada"));
  rules_.Delete();
  EXPECT_EQ(removed.count(), 1);
  // Four rows less the deleted one; "Segunda" moves up into row 0.
  EXPECT_EQ(grid_.model()->rowCount(), 3);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Segunda"));
  // The empty loop walks the whole table, so the zero below covers cursor moves as well as edits.
  for (rules_.First(); !rules_.Eof(); rules_.Next()) {
  }
  EXPECT_EQ(resets.count(), 0);

  // A new content (a copy from another dataset) resets, keeping a width the user dragged.
  grid_.setColumnWidth(1, 150);
  TClientDataSet other;
  FillRules(other, {{9, "Nona"}});
  rules_.SetData(other);
  // Replacing the content counts as one reset, even though the rows, the fields and the cursor all
  // change with it.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(grid_.model()->rowCount(), 1);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Nona"));
  EXPECT_EQ(grid_.columnWidth(1), 150);
  // A closed dataset has no rows to show; the grid stays usable and reports 0.
  rules_.Close();
  EXPECT_EQ(grid_.model()->rowCount(), 0);
}

TEST_F(Grid, WithoutColumnsEveryFieldIsShownAndALostDataSetEmptiesTheGrid) {
  TDBGrid plain;
  // Allocated on the heap so that it can be deleted while the source and the grid still exist.
  auto* ds = new TClientDataSet;
  DefineParameterFields(*ds);
  ds->Append();
  ds->FieldByName(QStringLiteral("NomeParametro"))->SetAsString(QStringLiteral("Total"));
  ds->Post();
  TDataSource source;
  source.SetDataSet(ds);
  plain.SetDataSource(&source);
  // Without AddColumn the columns come from the fields, in definition order, with the field names
  // as titles.
  EXPECT_EQ(plain.model()->columnCount(), 4);
  EXPECT_EQ(plain.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("NomeObjeto"));
  EXPECT_EQ(plain.model()->index(0, 0).data().toString(), QStringLiteral("Total"));
  delete ds;
  // The source and the grid must notice the deletion by themselves. Nobody resets them here, and a
  // pointer kept to the dataset would be dangling.
  EXPECT_EQ(plain.model()->rowCount(), 0);
  EXPECT_EQ(plain.model()->columnCount(), 0);
}

TEST_F(Grid, ARowOrderShowsTheChosenRecordsAndTheCursorFollowsThroughIt) {
  // The numbers are record indexes from 0, in display order: {2, 0} shows record 3 on top, then
  // record 1, and hides record 2.
  grid_.DataModel()->SetRowOrder({2, 0});
  ASSERT_EQ(grid_.model()->rowCount(), 2);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Terceira"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("Primeira"));
  // The current record (the first) is the second row now.
  EXPECT_EQ(SelectedRow(), 1);
  ClickRow(0);
  // The click on row 0 goes through the order to index 2, which is record 3.
  EXPECT_EQ(rules_.RecNo(), 3);
  // A record the order leaves out is current in the dataset, and no row is selected.
  rules_.SetRecNo(2);
  // The cursor may rest on a hidden record, and the selection is then cleared instead of staying
  // on a row that is not current.
  EXPECT_EQ(SelectedRow(), -1);
  rules_.SetRecNo(1);
  EXPECT_EQ(SelectedRow(), 1);

  // An edit of a shown record updates its row; one of a hidden record changes nothing shown.
  rules_.Edit();
  rules_.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(QStringLiteral("Mudada"));
  rules_.Post();
  EXPECT_EQ(Cell(1, 1), QStringLiteral("Mudada"));
  EXPECT_EQ(grid_.model()->rowCount(), 2);

  // An index may occur only once and must name an existing record; with three records the highest
  // is 2. A refused order leaves the earlier one in force, hence still two rows.
  EXPECT_THROW(grid_.DataModel()->SetRowOrder({0, 0}), std::invalid_argument);
  EXPECT_THROW(grid_.DataModel()->SetRowOrder({3}), std::invalid_argument);
  EXPECT_EQ(grid_.model()->rowCount(), 2);

  // An appended record is not in the order: every record shows again, in stored order.
  rules_.Append();
  rules_.FieldByName(QStringLiteral("CodRegra"))->SetAsInteger(4);
  rules_.Post();
  EXPECT_FALSE(grid_.DataModel()->HasRowOrder());
  EXPECT_EQ(grid_.model()->rowCount(), 4);
  EXPECT_EQ(Cell(3, 0), QStringLiteral("4"));
  EXPECT_EQ(SelectedRow(), 3);
}

TEST_F(Grid, TitleClicksAreReportedOnlyWhenAskedFor) {
  QSignalSpy clicks(&grid_, &TDBGrid::TitleClick);
  QHeaderView* header = grid_.horizontalHeader();
  auto clickTitle = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  clickTitle(1);
  // Title clicks are off by default, so the same click is silent until SetTitleClick(true).
  EXPECT_EQ(clicks.count(), 0);
  grid_.SetTitleClick(true);
  clickTitle(1);
  ASSERT_EQ(clicks.count(), 1);
  // The signal's first argument is the column number, counted from 0.
  EXPECT_EQ(clicks[0][0].toInt(), 1);
  // The mark takes no room from the titles.
  const int hint = header->sectionSizeHint(0);
  grid_.SetSortMark(0, false);
  EXPECT_EQ(grid_.SortMarkColumn(), 0);
  EXPECT_FALSE(grid_.SortMarkAscending());
  EXPECT_EQ(header->sectionSizeHint(0), hint);
  // The rows stay as they are: ordering is the owner's business.
  EXPECT_EQ(Cell(0, 1), QStringLiteral("Primeira"));
  // Column -1 takes the mark away.
  grid_.SetSortMark(-1, true);
  EXPECT_EQ(grid_.SortMarkColumn(), -1);
}

TEST_F(Grid, AHundredThousandRowsScrollToTheCursor) {
  // Filled before it is attached, so the grid does not follow 100000 single inserts. It is
  // destroyed before source_ and grid_, which have to let go of it.
  TClientDataSet big;
  big.FieldDefs().Add(QStringLiteral("CodRegra"), driver::TFieldType::ftInteger);
  big.CreateDataSet();
  for (int i = 1; i <= 100000; ++i) {
    big.Append();
    big.Fields(0)->SetAsInteger(i);
    big.Post();
  }
  QSignalSpy resets(grid_.model(), &QAbstractItemModel::modelReset);
  source_.SetDataSet(&big);
  // Switching datasets costs one reset, however many rows the new one has.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(grid_.model()->rowCount(), 100000);
  big.SetRecNo(99999);
  EXPECT_EQ(SelectedRow(), 99998);
  // Lets pending events run, so that the view has settled before its geometry is read.
  QTest::qWait(10);
  EXPECT_EQ(grid_.rowAt(grid_.visualRect(grid_.model()->index(99998, 0)).center().y()), 99998);
}

}  // namespace
