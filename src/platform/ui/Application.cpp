#include "platform/ui/Application.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QMetaObject>

namespace ui {

void TApplication::Terminate() {
  terminated_ = true;
  if (!QCoreApplication::instance()) return;
  // Modal dialogs end as cancelled; the main loop, when it runs, ends once control is back in it.
  // Outside the main loop nothing else is stopped, so that a later Run() simply does not start.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal() && dialog->isVisible())
            dialog->reject();
        if (running_) QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString TApplication::Title() const {
  return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

int TApplication::Run() {
  if (terminated_) return 0;
  running_ = true;
  int rc = QCoreApplication::exec();
  running_ = false;
  return rc;
}

TApplication& Application() {
  static TApplication app;
  return app;
}

}  // namespace ui
