// Windows drawn with fixed places keep them while their texts fit, and grow only where a text
// needs more room: the control grows, what follows it on its row or below it moves along, the
// window grows by what that needs, and controls against the right edge follow it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/Form.h"

namespace {

// A window of 300 x 100 drawn for a narrow font: a label with an edit after it that ends 8 px from
// the right edge, an edit across the window and a label below them.
struct Drawn {
  ui::TForm form;
  QLabel* label = new QLabel(QStringLiteral("Conexão"), &form);
  QLineEdit* after = new QLineEdit(&form);  // on the label's row
  QLineEdit* wide = new QLineEdit(&form);   // below, against the right edge
  QLabel* below = new QLabel(QStringLiteral("Nome"), &form);

  explicit Drawn(int labelWidth) {
    label->setGeometry(8, 8, labelWidth, 13);
    after->setGeometry(labelWidth + 12, 4, 300 - 8 - (labelWidth + 12), 21);
    wide->setGeometry(8, 40, 284, 21);
    below->setGeometry(8, 70, 60, 13);
    form.SetFixedClientSize(300, 100);
  }
};

TEST(TextFit, TextsThatFitKeepThePlacesAsDrawn) {
  Drawn d(200);
  EXPECT_EQ(d.label->geometry(), QRect(8, 8, 200, 13));
  EXPECT_EQ(d.after->geometry(), QRect(212, 4, 80, 21));
  EXPECT_EQ(d.form.size(), QSize(300, 100));
  EXPECT_EQ(d.form.ClientGrowth(), QSize(0, 0));
}

TEST(TextFit, ALabelTooNarrowGrowsAndPushesItsRowAndTheWindowGrowsByWhatThatNeeds) {
  Drawn d(10);
  const int need = d.label->sizeHint().width();
  ASSERT_GT(need, 10);
  EXPECT_EQ(d.label->width(), need);
  // The edit drawn 4 px after the label moves along and keeps 6 px after its text.
  EXPECT_EQ(d.after->x(), 8 + need + 6);
  // The window grows so that the edit keeps its 8 px to the edge.
  EXPECT_EQ(d.after->width(), 270);
  EXPECT_EQ(d.form.width(), d.after->x() + 270 + 8);
  EXPECT_EQ(d.form.height(), 100);
  // Nothing below the row moved; the wide edit follows the right edge.
  EXPECT_EQ(d.below->pos(), QPoint(8, 70));
  EXPECT_EQ(d.wide->x() + d.wide->width(), d.form.width() - 8);
}

TEST(TextFit, APushedTextFirstUsesTheRoomAtItsOwnEnd) {
  ui::TForm form;
  auto* first = new QCheckBox(QStringLiteral("Inclusão de um texto longo"), &form);
  auto* second = new QCheckBox(QStringLiteral("Alteração"), &form);
  first->setGeometry(6, 10, 20, 17);
  second->setGeometry(26, 10, 300, 17);
  form.SetFixedClientSize(340, 40);
  EXPECT_GE(first->width(), first->sizeHint().width());
  EXPECT_GE(second->x(), first->x() + first->width());
  // Its right end stays where it was drawn: the window does not grow.
  EXPECT_EQ(second->x() + second->width(), 326);
  EXPECT_EQ(form.size(), QSize(340, 40));
}

TEST(TextFit, AGroupGrowsForItsTitleAndKeepsItsContentsBelowIt) {
  ui::TForm form;
  auto* group = new QGroupBox(QStringLiteral("Exportar / importar de regras"), &form);
  group->setGeometry(4, 4, 40, 40);
  auto* inside = new QCheckBox(QStringLiteral("A"), group);
  inside->setGeometry(4, 2, 30, 17);
  form.SetFixedClientSize(200, 60);
  EXPECT_GE(group->width(), group->fontMetrics().horizontalAdvance(group->title()));
  EXPECT_GE(inside->y(), group->contentsRect().top());
  EXPECT_LE(inside->y() + inside->height(), group->height());
}

TEST(TextFit, AControlDrawnBelowTheWindowDoesNotMakeItTaller) {
  ui::TForm form;
  auto* label = new QLabel(QStringLiteral("Conexão"), &form);
  label->setGeometry(8, 8, 100, 13);
  auto* panel = new QLineEdit(&form);
  panel->setGeometry(0, 60, 200, 40);  // shown only when the window is made taller
  form.SetFixedClientSize(200, 50);
  EXPECT_EQ(form.size(), QSize(200, 50));
  EXPECT_EQ(panel->geometry(), QRect(0, 60, 200, 40));
}

TEST(TextFit, ALargerFontRefitsAndTheDrawnFontFitsAgainAsDrawn) {
  Drawn d(70);
  const QRect drawn = d.label->geometry();
  const QSize size = d.form.size();
  QFont big = d.form.font();
  big.setPointSizeF(big.pointSizeF() * 3);
  d.form.setFont(big);
  EXPECT_GT(d.label->width(), drawn.width());
  EXPECT_GT(d.form.width(), size.width());
  d.form.setFont(QFont());
  EXPECT_EQ(d.label->geometry(), drawn);
  EXPECT_EQ(d.form.size(), size);
}

}  // namespace
