#include "windows/WindowCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTextEdit>

namespace windowfit {

namespace {

QString Name(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString Size(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
QString Rect(const QRect& r) { return QStringLiteral("%1,%2 %3").arg(r.x()).arg(r.y()).arg(Size(r.size())); }

QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->displayText();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->count() ? c->itemText(0) : QString();
  if (auto* l = qobject_cast<const QListWidget*>(w)) return l->count() ? l->item(0)->text() : QString();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().section(QLatin1Char('\n'), 0, 0);
  return QString();
}

// Controls whose inner widgets are their own business; everything else holding widgets is a
// container whose children are controls of the window.
bool IsControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QCalendarWidget*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

class Walker {
 public:
  explicit Walker(QWidget* window) : window_(window) {}

  void Container(QWidget* container) {
    std::vector<QWidget*> kids;
    for (QObject* o : container->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow() || !w->isVisibleTo(window_) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
      kids.push_back(w);
    }
    const int titleBottom = qobject_cast<QGroupBox*>(container) ? container->contentsRect().top() : 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      QWidget* w = kids[i];
      const QRect g = w->geometry();
      if (!container->rect().contains(g))
        Add(w, QStringLiteral("lies outside %1 (%2 in %3)").arg(Name(container), Rect(g), Size(container->size())));
      const QRect inWindow(w->mapTo(window_, QPoint(0, 0)), w->size());
      if (!window_->rect().contains(inWindow))
        Add(w, QStringLiteral("lies outside the window (%1 in %2)").arg(Rect(inWindow), Size(window_->size())));
      if (g.top() < titleBottom)
        Add(w, QStringLiteral("lies under the title of %1 (top %2, title ends at %3)").arg(Name(container)).arg(g.top()).arg(titleBottom));
      for (size_t j = 0; j < kids.size(); ++j) {
        const QRect h = kids[j]->geometry();
        if (j > i && g.intersects(h))
          Add(w, QStringLiteral("overlaps %1 (%2 and %3)").arg(Name(kids[j]), Rect(g), Rect(h)));
        Crowding(w, kids[j]);
      }
      Text(w);
      Pictures(w);
      if (!IsControl(w)) Container(w);
    }
  }

  std::vector<Problem> problems;

 private:
  void Add(const QWidget* w, const QString& what) { problems.push_back({Name(w), TextOf(w), what}); }

  void Needs(const QWidget* w, QSize need, const QString& of) {
    if (need.width() > w->width() || need.height() > w->height())
      Add(w, QStringLiteral("%1 needs %2, has %3").arg(of, Size(need), Size(w->size())));
  }

  // The text of a label or check box ends some pixels before the next control on its row.
  void Crowding(const QWidget* a, const QWidget* b) {
    const QRect ga = a->geometry();
    const QRect gb = b->geometry();
    if (gb.left() <= ga.right() || gb.top() > ga.bottom() || ga.top() > gb.bottom()) return;
    int textEnd = -1;
    if (auto* l = qobject_cast<const QLabel*>(a)) {
      if (!l->text().isEmpty() && !l->wordWrap() && !(l->alignment() & (Qt::AlignHCenter | Qt::AlignRight)))
        textEnd = ga.x() + l->contentsRect().x() + l->fontMetrics().horizontalAdvance(l->text());
    } else if (auto* c = qobject_cast<const QAbstractButton*>(a);
               c && !c->text().isEmpty() && (qobject_cast<const QCheckBox*>(a) || qobject_cast<const QRadioButton*>(a))) {
      // The text starts where the style puts a check box's contents.
      QStyleOptionButton opt;
      opt.initFrom(c);
      const QRect contents = c->style()->subElementRect(
          qobject_cast<const QCheckBox*>(a) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, c);
      textEnd = ga.x() + contents.x() + c->fontMetrics().horizontalAdvance(QString(c->text()).remove(QLatin1Char('&')));
    }
    if (textEnd >= 0 && gb.left() - textEnd < kTextRoom)
      Add(a, QStringLiteral("text runs into %1 (%2 px between, at least %3 wanted)")
                 .arg(Name(b))
                 .arg(gb.left() - textEnd)
                 .arg(kTextRoom));
  }

  static constexpr int kTextRoom = 6;

  void Text(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) return;
      if (l->wordWrap()) Needs(w, QSize(0, l->heightForWidth(l->width())), QStringLiteral("wrapped text"));
      else Needs(w, l->sizeHint(), QStringLiteral("text"));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (!b->text().isEmpty()) Needs(w, b->sizeHint(), QStringLiteral("text"));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      GroupTitle(g);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      Edit(e);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      Combo(c);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
      List(l);
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
      Grid(t);
    } else if (auto* cal = qobject_cast<QCalendarWidget*>(w)) {
      Needs(w, cal->minimumSizeHint(), QStringLiteral("calendar"));
    } else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
      auto* area = static_cast<QAbstractScrollArea*>(w);
      if (area->viewport()->height() < w->fontMetrics().lineSpacing())
        Add(w, QStringLiteral("shows not even one line (%1 high, a line is %2)")
                   .arg(area->viewport()->height())
                   .arg(w->fontMetrics().lineSpacing()));
    }
  }

  void GroupTitle(QGroupBox* g) {
    if (g->title().isEmpty()) return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.textAlignment = g->alignment();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.features = g->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int textEnd = label.x() + g->fontMetrics().horizontalAdvance(g->title());
    if (label.right() >= g->width() || textEnd > g->width())
      Add(g, QStringLiteral("title needs %1 px, the group is %2 wide").arg(std::max(label.right() + 1, textEnd)).arg(g->width()));
  }

  void Edit(QLineEdit* e) {
    Needs(e, QSize(0, e->minimumSizeHint().height()), QStringLiteral("a line of text"));
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                               .marginsRemoved(e->textMargins());
    // The edit keeps two pixels each side of its text.
    const int room = contents.width() - 2 * 2;
    const int need = e->fontMetrics().horizontalAdvance(e->displayText());
    if (need > room) Add(e, QStringLiteral("text needs %1 px, the edit shows %2").arg(need).arg(room));
  }

  void Combo(QComboBox* c) {
    if (c->count() > 0) Needs(c, QSize(c->sizeHint().width(), 0), QStringLiteral("longest item"));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    if (field.height() < c->fontMetrics().height())
      Add(c, QStringLiteral("text is %1 high, the field shows %2").arg(c->fontMetrics().height()).arg(field.height()));
  }

  void List(QListWidget* l) {
    const QRect view = l->viewport()->rect();
    for (int i = 0; i < l->count(); ++i) {
      const QRect item = l->visualItemRect(l->item(i));
      if (!view.contains(item))
        problems.push_back({Name(l), l->item(i)->text(),
                            QStringLiteral("item is cut (%1 in a list showing %2)").arg(Rect(item), Size(view.size()))});
    }
    if (l->count() && l->sizeHintForColumn(0) > view.width())
      Add(l, QStringLiteral("items need %1 px, the list shows %2").arg(l->sizeHintForColumn(0)).arg(view.width()));
  }

  void Grid(QTableView* t) {
    QHeaderView* header = t->horizontalHeader();
    if (!header->isHidden() && t->model()) {
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString title = t->model()->headerData(i, Qt::Horizontal).toString();
        if (header->sectionSizeHint(i) > header->sectionSize(i))
          problems.push_back({Name(t), title,
                              QStringLiteral("column title needs %1 px, the column is %2")
                                  .arg(header->sectionSizeHint(i))
                                  .arg(header->sectionSize(i))});
      }
      if (header->height() < header->sizeHint().height())
        Add(t, QStringLiteral("column titles need %1 px high, have %2").arg(header->sizeHint().height()).arg(header->height()));
    }
    const int row = t->verticalHeader()->defaultSectionSize();
    if (row < t->fontMetrics().height())
      Add(t, QStringLiteral("rows are %1 high, a line of text is %2").arg(row).arg(t->fontMetrics().height()));
  }

  // A picture smaller than the screen's pixels is enlarged, and blurs.
  void Pictures(QWidget* w) {
    const qreal ratio = w->devicePixelRatioF();
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->icon().isNull()) {
      const QSize need = b->iconSize() * ratio;
      const QList<QSize> sizes = b->icon().availableSizes();
      bool sharp = sizes.isEmpty();  // a scalable picture
      for (const QSize& s : sizes) sharp = sharp || (s.width() >= need.width() && s.height() >= need.height());
      if (!sharp) {
        QSize largest;
        for (const QSize& s : sizes) largest = largest.expandedTo(s);
        Add(w, QStringLiteral("picture is enlarged from %1 to %2").arg(Size(largest), Size(need)));
      }
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const QPixmap pixmap = l->pixmap();
      if (!pixmap.isNull() && pixmap.devicePixelRatio() + 0.01 < ratio)
        Add(w, QStringLiteral("picture drawn for pixel ratio %1, the screen has %2").arg(pixmap.devicePixelRatio()).arg(ratio));
    }
  }

  QWidget* window_;
};

}  // namespace

std::vector<Problem> CheckWindow(QWidget* window) {
  Walker walker(window);
  walker.Container(window);
  return walker.problems;
}

QStringList Describe(const QString& window, const std::vector<Problem>& problems) {
  QStringList lines;
  for (const Problem& p : problems)
    lines << QStringLiteral("%1: %2 \"%3\": %4").arg(window, p.widget, p.text, p.what);
  return lines;
}

}  // namespace windowfit
