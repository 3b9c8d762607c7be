#include "platform/crash/ApplicationComCrash.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/crash/ErrorDisplay.h"
#include "platform/crash/FatalSignal.h"
#include "platform/sysutils/Exception.h"

namespace crash {

namespace {

QString Describe(const QObject* object) {
  QString text = QString::fromLatin1(object->metaObject()->className());
  if (!object->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(object->objectName());
  return text;
}

bool ChangesWindowArea(const QObject* receiver, const QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      return receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->isWindow();
    default:
      return false;
  }
}

}  // namespace

QString DescribeEventTarget(const QObject* receiver, QEvent::Type type) {
  const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
  QString text = QStringLiteral("evento %1 para ").arg(name ? QString::fromLatin1(name) : QString::number(type));
  if (!receiver) return text + QStringLiteral("um objeto já destruído");
  text += Describe(receiver);
  if (receiver->isWidgetType()) {
    const QWidget* window = static_cast<const QWidget*>(receiver)->window();
    if (window && window != receiver) text += QStringLiteral(" na janela ") + Describe(window);
  }
  return text;
}

TApplicationComCrash::TApplicationComCrash(int& argc, char** argv) : QApplication(argc, argv) {
  if (FatalSignalHandlersInstalled()) {
    UpdateFatalReportSettings();
    // The report's folder may depend on the application's name (the user's data folder).
    connect(this, &QCoreApplication::applicationNameChanged, this, [] { UpdateFatalReportSettings(); });
    connect(this, &QCoreApplication::organizationNameChanged, this, [] { UpdateFatalReportSettings(); });
    connect(this, &QCoreApplication::applicationVersionChanged, this, [] { UpdateFatalReportSettings(); });
  }
}

TApplicationComCrash::~TApplicationComCrash() = default;

bool TApplicationComCrash::notify(QObject* receiver, QEvent* event) {
  // The handler may destroy the receiver before it throws.
  QPointer<QObject> guard(receiver);
  const QEvent::Type type = event->type();
  try {
    const bool handled = QApplication::notify(receiver, event);
    if (FatalSignalHandlersInstalled() && guard && ChangesWindowArea(receiver, event)) ScheduleWindowAreasUpdate();
    return handled;
  } catch (const sysutils::EAbort&) {
    // An operation ended on purpose: nothing to show.
    return false;
  } catch (...) {
    // The event object belongs to whoever sent it and may be gone too: only its type is used.
    ShowException(std::current_exception(), DescribeEventTarget(guard.data(), type), true);
    return false;
  }
}

void TApplicationComCrash::ScheduleWindowAreasUpdate() {
  if (windowAreasPending_) return;
  windowAreasPending_ = true;
  QTimer::singleShot(0, this, [this] {
    windowAreasPending_ = false;
    QList<QRect> areas;
    for (QWidget* w : topLevelWidgets())
      if (w->isVisible() && !w->isMinimized()) areas << w->frameGeometry();
    UpdateWindowAreas(areas);
  });
}

}  // namespace crash
