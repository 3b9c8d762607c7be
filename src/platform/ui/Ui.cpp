#include "platform/ui/Ui.h"

#include "platform/ui/Application.h"
#include "platform/ui/QtUiService.h"

namespace ui {

IUiService::~IUiService() = default;

namespace {
IUiService* g_service = nullptr;
}

IUiService& Ui() {
  if (g_service) return *g_service;
  static QtUiService production;
  return production;
}

IUiService* SetUi(IUiService* service) {
  IUiService* previous = g_service;
  g_service = service;
  return previous;
}

int ShowMessage(const QString& text, QWidget* owner) {
  return Ui().MessageBox({owner, text, Application().Title(), TMsgDlgType::mtNone, mbOK});
}

int MessageDlg(const QString& text, const QString& title, TMsgDlgType icon, int buttons, QWidget* owner) {
  return Ui().MessageBox({owner, text, title, icon, buttons});
}

int ShowError(const QString& text, QWidget* owner) {
  return Ui().MessageBox({owner, text, QStringLiteral("Erro"), TMsgDlgType::mtError, mbOK});
}

}  // namespace ui
