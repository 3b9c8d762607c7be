#pragma once
// A real window with one button whose click runs what the test wants; clicks go through the
// application's notify like a user's.
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>

namespace crashtest {

class TestWindow : public QWidget {
 public:
  TestWindow() {
    setObjectName(QStringLiteral("FormTeste"));
    button = new QPushButton(QStringLiteral("Gravar"), this);
    button->setObjectName(QStringLiteral("BitBtnGravar"));
    QObject::connect(button, &QPushButton::clicked, [this] {
      if (onClick) onClick();
    });
    resize(240, 120);
    show();
  }
  void Click() { QTest::mouseClick(button, Qt::LeftButton); }

  QPushButton* button;
  std::function<void()> onClick;
};

}  // namespace crashtest
