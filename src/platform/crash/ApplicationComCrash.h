#pragma once
// The program's application object: every event goes through notify, so an exception that escapes
// an event handler ends up in the crash reporter instead of ending the program.
#include <QApplication>
#include <QEvent>

namespace crash {

class TApplicationComCrash : public QApplication {
  Q_OBJECT
 public:
  TApplicationComCrash(int& argc, char** argv);
  ~TApplicationComCrash() override;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void ScheduleWindowAreasUpdate();
  bool windowAreasPending_ = false;
};

// "evento MouseButtonRelease para QPushButton "BitBtnGravar" na janela TFormX "FormX"".
QString DescribeEventTarget(const QObject* receiver, QEvent::Type type);

}  // namespace crash
