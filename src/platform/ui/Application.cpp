#include "platform/ui/Application.h"

#include <QApplication>
#include <QMetaObject>

namespace ui {

void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance())
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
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
  return QCoreApplication::exec();
}

TApplication& Application() {
  static TApplication app;
  return app;
}

}  // namespace ui
