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

namespace {
MessageRequest Request(QWidget* owner, const QString& text, const QString& title, TMsgDlgType icon, int buttons) {
  MessageRequest request;
  request.owner = owner;
  request.text = text;
  request.title = title;
  request.icon = icon;
  request.buttons = buttons;
  return request;
}
}  // namespace

int ShowMessage(const QString& text, QWidget* owner) {
  return Ui().MessageBox(Request(owner, text, Application().Title(), TMsgDlgType::mtNone, mbOK));
}

int MessageDlg(const QString& text, const QString& title, TMsgDlgType icon, int buttons, QWidget* owner) {
  return Ui().MessageBox(Request(owner, text, title, icon, buttons));
}

int MessageDlgButtons(const QString& text, const QString& title, TMsgDlgType icon,
                      const std::vector<MessageButton>& buttons, int defaultResult, int escapeResult, QWidget* owner) {
  MessageRequest request = Request(owner, text, title, icon, 0);
  request.customButtons = buttons;
  request.defaultResult = defaultResult;
  request.escapeResult = escapeResult;
  return Ui().MessageBox(request);
}

int ShowError(const QString& text, QWidget* owner) {
  return Ui().MessageBox(Request(owner, text, QStringLiteral("Erro"), TMsgDlgType::mtError, mbOK));
}

}  // namespace ui
