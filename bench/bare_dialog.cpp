// The reference for the program's start-up: a bare Qt program that shows one dialog and nothing
// else, started the same way on the same X server.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Bare dialog"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Bare dialog"), &dialog));
  return dialog.exec();
}
