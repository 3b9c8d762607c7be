#include "platform/ui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace ui {

namespace {

// Neighbours drawn further apart than this may come closer when one of them grows; nearer ones
// keep their distance.
constexpr int kGap = 6;
// The same for the distance between a control and the edge of its container.
constexpr int kEdge = 8;
// A control drawn at most this far from the right edge of its container follows that edge.
constexpr int kAnchor = 12;
// Room between the end of a text and the next control on its row.
constexpr int kTextGap = 6;

bool IsContainer(const QWidget* w) {
  if (w->layout()) return false;  // its layout manager places its children; it is fitted as a whole
  if (qobject_cast<const QGroupBox*>(w)) return true;
  if (qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLabel*>(w)) return false;
  if (qobject_cast<const QFrame*>(w)) return true;
  return w->metaObject() == &QWidget::staticMetaObject;
}

// Kinds that may widen with their container: edits, lists, grids, groups, panels, centred titles.
bool Widens(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w))
    return !label->wordWrap() && (label->alignment() & (Qt::AlignHCenter | Qt::AlignRight));
  if (qobject_cast<const QAbstractButton*>(w)) return false;
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QFrame*>(w) ||
         qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QWidget::staticMetaObject;
}

std::vector<TDesignedLayout::Node> RecordChildren(QWidget* parent) {
  std::vector<TDesignedLayout::Node> nodes;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    TDesignedLayout::Node node;
    node.widget = w;
    node.drawn = w->geometry();
    node.container = IsContainer(w);
    if (node.container) node.children = RecordChildren(w);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// Where the text of a control that starts at its left edge and may end before its right edge
// (labels, check boxes) ends, from its left edge; -1 for the others, which fill their rectangle.
int LeftTextWidth(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty() || label->wordWrap() || (label->alignment() & (Qt::AlignHCenter | Qt::AlignRight)))
      return -1;
    return label->sizeHint().width();
  }
  auto* button = qobject_cast<const QAbstractButton*>(w);
  const bool check = qobject_cast<const QCheckBox*>(w);
  if (!button || button->text().isEmpty() || !(check || qobject_cast<const QRadioButton*>(w))) return -1;
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.rect = QRect(QPoint(), button->sizeHint());
  const QRect contents = button->style()->subElementRect(
      check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
  return contents.x() + button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
}

bool RowsMeet(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }
bool ColumnsMeet(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }

// The right end of a group box's title (Qt's own measure of it, as in its minimum size).
int TitleEnd(const QGroupBox* box) {
  if (box->title().isEmpty()) return 0;
  QStyleOptionGroupBox opt;
  opt.initFrom(box);
  opt.text = box->title();
  opt.textAlignment = box->alignment();
  opt.lineWidth = 1;
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  opt.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
  const QFontMetrics fm = box->fontMetrics();
  // Wide enough for the whole title, so the rectangle the style answers is not cut by the box.
  opt.rect = QRect(0, 0, fm.horizontalAdvance(box->title()) * 2 + 100, box->height());
  const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
  return label.x() + std::max(label.width(), fm.horizontalAdvance(box->title() + QLatin1Char(' ')));
}

int LineEditWidthFor(const QLineEdit* edit, const QString& text) {
  QStyleOptionFrame opt;
  opt.initFrom(edit);
  opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
  opt.features = QStyleOptionFrame::None;
  const QMargins tm = edit->textMargins();
  const QMargins cm = edit->contentsMargins();
  // Two pixels each side is the edit's own margin around its text, one more for the cursor.
  const int w = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 1 + tm.left() + tm.right() + cm.left() + cm.right();
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, edit->height()), edit).width();
}

int ComboHeightFor(const QComboBox* combo, QSize drawn) {
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  opt.editable = combo->isEditable();
  opt.frame = combo->hasFrame();
  opt.rect = QRect(QPoint(), drawn);
  opt.subControls = QStyle::SC_All;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
  return drawn.height() - field.height() + combo->fontMetrics().height();
}

QSize ListNeed(const QListWidget* list, QSize drawn) {
  if (list->count() == 0) return drawn;
  const int frame = 2 * list->frameWidth();
  int rows = 0;
  for (int i = 0; i < list->count(); ++i) rows += list->sizeHintForRow(i);
  int width = list->sizeHintForColumn(0);
  if (list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) width += list->verticalScrollBar()->sizeHint().width();
  if (list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) rows += list->horizontalScrollBar()->sizeHint().height();
  return drawn.expandedTo(QSize(width + frame, rows + frame));
}

// Column titles of a grid show whole: a column narrower than its title widens.
void FitColumnTitles(QTableView* grid) {
  QHeaderView* header = grid->horizontalHeader();
  if (!header || header->isHidden() || !grid->model()) return;
  for (int i = 0; i < header->count(); ++i) {
    if (header->isSectionHidden(i)) continue;
    const int need = header->sectionSizeHint(i);
    if (header->sectionSize(i) < need) header->resizeSection(i, need);
  }
}

struct Placed {
  const TDesignedLayout::Node* node;
  QRect rect;
  std::vector<Placed> children;
  int textWidth = -1;  // LeftTextWidth

  // Where what the control shows ends.
  int ContentEnd() const { return textWidth < 0 ? rect.right() + 1 : rect.x() + textWidth; }
};

QSize PlaceChildren(const std::vector<TDesignedLayout::Node>& nodes, QSize drawn, int contentTop,
                    std::vector<Placed>& out);

// Widens the anchored controls of a container that is now `width` wide, and theirs in turn.
void FollowRightEdge(Placed& container, QSize drawn, int width) {
  for (Placed& child : container.children) {
    QWidget* w = child.node->widget;
    const int gap = drawn.width() - (child.node->drawn.x() + child.node->drawn.width());
    if (w && gap >= 0 && gap <= kAnchor && Widens(w)) {
      const int right = width - gap;
      if (right > child.rect.right() + 1) child.rect.setWidth(right - child.rect.x());
    }
    if (child.node->container) FollowRightEdge(child, child.node->drawn.size(), child.rect.width());
  }
}

QSize FitContainer(const TDesignedLayout::Node& node, std::vector<Placed>& children) {
  QWidget* w = node.widget;
  int contentTop = 0;
  auto* box = qobject_cast<QGroupBox*>(w);
  if (box) contentTop = box->contentsRect().top();
  QSize size = PlaceChildren(node.children, node.drawn.size(), contentTop, children);
  if (box) size.setWidth(std::max(size.width(), TitleEnd(box)));
  return size;
}

// Drawn one above the other with little room between them (a label over its edit).
bool Stacked(const QRect& a, const QRect& b) {
  if (!ColumnsMeet(a, b)) return false;
  const int gap = a.bottom() < b.top() ? b.top() - a.bottom() - 1 : a.top() - b.bottom() - 1;
  return gap >= 0 && gap <= kGap;
}

// Drawn side by side with little room between them (an edit and its button).
bool SideBySide(const QRect& a, const QRect& b) {
  if (!RowsMeet(a, b)) return false;
  const int gap = a.right() < b.left() ? b.left() - a.right() - 1 : a.left() - b.right() - 1;
  return gap >= 0 && gap <= kGap;
}

// Along each row, left to right: a control that grew pushes the ones after it, and a text keeps
// some room before the next control; a label over an edit stays aligned with it. Every rule only
// moves controls further, so the places settle.
void PlaceAlongRows(std::vector<Placed>& out) {
  std::vector<int> width(out.size());
  std::vector<int> need(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const QRect& d = out[i].node->drawn;
    width[i] = out[i].rect.width();
    need[i] = width[i];
    if (width[i] <= d.width() && out[i].textWidth >= 0 && out[i].node->widget)
      need[i] = TextNeed(out[i].node->widget, QSize(1, 1)).width();
  }
  for (int round = 0; round < 100; ++round) {
    bool moved = false;
    for (size_t i = 0; i < out.size(); ++i) {
      Placed& b = out[i];
      const QRect& bd = b.node->drawn;
      int x = b.rect.x();
      for (size_t j = 0; j < out.size(); ++j) {
        if (j == i) continue;
        const Placed& a = out[j];
        const QRect& ad = a.node->drawn;
        if (ad.right() < bd.left() && RowsMeet(ad, bd)) {
          const int gap = std::min(bd.left() - ad.right() - 1, kGap);
          x = std::max({x, a.rect.right() + 1 + gap, a.ContentEnd() + (a.textWidth < 0 ? 0 : kTextGap)});
        }
        if (std::abs(ad.x() - bd.x()) <= 2 && Stacked(ad, bd)) x = std::max(x, a.rect.x() - ad.x() + bd.x());
      }
      if (x == b.rect.x()) continue;
      // A text pushed along first uses the empty room at its own end, as an auto-sizing label.
      b.rect.setWidth(b.textWidth >= 0 ? std::max(need[i], bd.right() + 1 - x) : width[i]);
      b.rect.moveLeft(x);
      moved = true;
    }
    if (!moved) break;
  }
}

// Down each column, top to bottom: a control that grew pushes the ones below it, controls drawn
// side by side on one line stay on one line, and a group box's title pushes its contents down.
void PlaceDownColumns(std::vector<Placed>& out, int contentTop) {
  int firstTop = INT_MAX;
  for (const Placed& p : out) firstTop = std::min(firstTop, p.node->drawn.y());
  const int titleShift = std::max(0, contentTop - firstTop);
  for (Placed& p : out) p.rect.moveTop(p.node->drawn.y() + titleShift);
  for (int round = 0; round < 100; ++round) {
    bool moved = false;
    for (size_t i = 0; i < out.size(); ++i) {
      Placed& b = out[i];
      const QRect& bd = b.node->drawn;
      int y = b.rect.y();
      for (size_t j = 0; j < out.size(); ++j) {
        if (j == i) continue;
        const Placed& a = out[j];
        const QRect& ad = a.node->drawn;
        if (ad.bottom() < bd.top() && ColumnsMeet(a.rect, b.rect)) {
          const int gap = std::min(bd.top() - ad.bottom() - 1, kGap);
          y = std::max(y, a.rect.bottom() + 1 + gap);
        }
        if (std::abs(ad.y() - bd.y()) <= 2 && SideBySide(ad, bd)) y = std::max(y, a.rect.y() - ad.y() + bd.y());
      }
      if (y == b.rect.y()) continue;
      b.rect.moveTop(y);
      moved = true;
    }
    if (!moved) break;
  }
}

QSize PlaceChildren(const std::vector<TDesignedLayout::Node>& nodes, QSize drawn, int contentTop,
                    std::vector<Placed>& out) {
  out.clear();
  out.reserve(nodes.size());
  for (const auto& node : nodes) {
    Placed p{&node, node.drawn, {}};
    if (node.widget) {
      if (node.container) p.rect.setSize(FitContainer(node, p.children).expandedTo(node.drawn.size()));
      else p.rect.setSize(TextNeed(node.widget, node.drawn.size()));
      p.textWidth = LeftTextWidth(node.widget);
    }
    out.push_back(std::move(p));
  }

  PlaceAlongRows(out);
  PlaceDownColumns(out, contentTop);

  // The container grows to hold what was drawn inside it, keeping the distance to its edges.
  // Controls drawn outside it (shown only when a window is made larger) do not count.
  QSize size = drawn;
  for (const Placed& p : out) {
    const QRect& d = p.node->drawn;
    if (d.right() < drawn.width())
      size.setWidth(std::max({size.width(), p.rect.right() + 1,
                              p.ContentEnd() + std::min(drawn.width() - d.right() - 1, kEdge)}));
    if (d.bottom() < drawn.height())
      size.setHeight(std::max(size.height(), p.rect.bottom() + 1 + std::min(drawn.height() - d.bottom() - 1, kEdge)));
  }
  return size;
}

void Apply(const std::vector<Placed>& placed) {
  for (const Placed& p : placed) {
    if (!p.node->widget) continue;
    if (p.node->widget->geometry() != p.rect) p.node->widget->setGeometry(p.rect);
    Apply(p.children);
  }
}

void FitGrids(const std::vector<TDesignedLayout::Node>& nodes) {
  for (const auto& node : nodes) {
    if (!node.widget) continue;
    if (auto* grid = qobject_cast<QTableView*>(node.widget.data())) FitColumnTitles(grid);
    FitGrids(node.children);
  }
}

}  // namespace

QSize TextNeed(QWidget* control, QSize drawn) {
  QSize need = drawn;
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (label->text().isEmpty()) return drawn;  // a picture keeps its place
    if (label->wordWrap()) need.setHeight(std::max(drawn.height(), label->heightForWidth(drawn.width())));
    else need = need.expandedTo(label->sizeHint());
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    if (!button->text().isEmpty()) need = need.expandedTo(button->sizeHint());
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    need.setHeight(std::max(drawn.height(), edit->minimumSizeHint().height()));
    const QString model = edit->property(kModelTextProperty).toString();
    if (!model.isEmpty()) need.setWidth(std::max(drawn.width(), LineEditWidthFor(edit, model)));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    need.setHeight(std::max(drawn.height(), ComboHeightFor(combo, drawn)));
    if (combo->count() > 0) need.setWidth(std::max(drawn.width(), combo->sizeHint().width()));
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    need = ListNeed(list, drawn);
  } else if (auto* calendar = qobject_cast<QCalendarWidget*>(control)) {
    need = need.expandedTo(calendar->minimumSizeHint());
  } else if (control->layout() && !qobject_cast<QAbstractScrollArea*>(control)) {
    need = need.expandedTo(control->layout()->totalMinimumSize());
  }
  return need;
}

TDesignedLayout TDesignedLayout::Record(QWidget* window, QSize client) {
  TDesignedLayout layout;
  layout.window_ = window;
  layout.client_ = client;
  layout.nodes_ = RecordChildren(window);
  return layout;
}

QSize TDesignedLayout::Fit() const {
  if (!window_) return client_;
  FitGrids(nodes_);
  Placed root{nullptr, QRect(QPoint(), client_), {}};
  const QSize size = PlaceChildren(nodes_, client_, 0, root.children);
  root.rect.setSize(size);
  FollowRightEdge(root, client_, size.width());
  Apply(root.children);
  return size;
}

}  // namespace ui
