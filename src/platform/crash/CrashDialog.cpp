#include "platform/crash/CrashDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/crash/MailSender.h"
#include "platform/crash/Secrets.h"
#include "platform/ui/Ui.h"

namespace crash {

namespace {

QPushButton* AddButton(QHBoxLayout* row, const char* text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

}  // namespace

TCrashDialog::TCrashDialog(TCrashBoxContent content, QWidget* parent) : QDialog(parent), content_(std::move(content)) {
  setObjectName(QStringLiteral("CrashDialog"));
  setWindowTitle(content_.title);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("LabelMessage"));
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setMinimumWidth(520);
  layout->addWidget(message_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("LabelStatus"));
  status_->setWordWrap(true);
  layout->addWidget(status_);

  auto* row = new QHBoxLayout;
  send_ = AddButton(row, "send bug report", "ButtonSend", this);
  QPushButton* show = AddButton(row, "show bug report", "ButtonShow", this);
  QPushButton* cont = AddButton(row, "continue application", "ButtonContinue", this);
  QPushButton* restart = AddButton(row, "restart application", "ButtonRestart", this);
  QPushButton* close = AddButton(row, "close application", "ButtonClose", this);
  layout->addLayout(row);
  // After a fatal error there is nothing to continue: the button is not offered at all.
  cont->setVisible(content_.canContinue);

  connect(send_, &QPushButton::clicked, this, &TCrashDialog::SendClicked);
  connect(show, &QPushButton::clicked, this, &TCrashDialog::ShowClicked);
  connect(cont, &QPushButton::clicked, this, [this] {
    StopSending();
    done(crContinue);
  });
  connect(restart, &QPushButton::clicked, this, &TCrashDialog::RestartClicked);
  connect(close, &QPushButton::clicked, this, [this] {
    StopSending();
    done(crClose);
  });
  message_->setText(MessageText());
}

TCrashDialog::~TCrashDialog() { StopSending(); }

QString TCrashDialog::MessageText() const {
  QString text = QStringLiteral("An error occurred in the application.");
  text += QStringLiteral("\n\n") + content_.errorText;
  const QString path = QDir::toNativeSeparators(content_.reportPath);
  if (content_.repeated) {
    text += QStringLiteral("\n\nEste erro já foi registrado nesta execução, em %1.").arg(path);
  } else if (content_.reportWritten) {
    text += QStringLiteral("\n\nO relatório do erro foi gravado em %1.").arg(path);
    if (content_.inDataFolder)
      text += QStringLiteral(" A pasta do programa não permite gravação; por isso o relatório está na pasta de "
                             "dados do usuário.");
  } else {
    text += QStringLiteral("\n\nO relatório do erro não pôde ser gravado: %1").arg(content_.writeError);
  }
  if (!content_.canContinue)
    text += QStringLiteral("\n\nEste erro foi fatal: a aplicação não pode continuar. Escolha reiniciar ou fechar.");
  for (const QString& later : laterErrors_) text += QStringLiteral("\n\nOutro erro ocorreu em seguida: ") + later;
  return ScrubText(text);
}

void TCrashDialog::AddLaterError(const QString& text) {
  laterErrors_ << text;
  message_->setText(MessageText());
}

QString TCrashDialog::StatusText() const { return status_->text(); }

void TCrashDialog::reject() {}

void TCrashDialog::ShowClicked() { ShowReportText(content_.title, content_.reportText, this); }

void TCrashDialog::RestartClicked() {
  if (!content_.restart) return;
  QString error;
  if (!content_.restart(&error)) {
    ui::ShowError(QStringLiteral("Não foi possível reiniciar a aplicação: %1").arg(error), this);
    return;
  }
  StopSending();
  done(crRestart);
}

void TCrashDialog::SendClicked() {
  if (sending_) return;
  const TMailSettings settings = ReadMailSettings();
  if (!settings.problem.isEmpty()) {
    status_->setText(QStringLiteral("O relatório não foi enviado: o envio não está configurado."));
    ui::ShowError(settings.problem, this);
    return;
  }
  const QByteArray screenshot = content_.screenshot ? content_.screenshot() : QByteArray();
  const QByteArray report = ScrubText(content_.reportText).toUtf8();
  if (worker_.joinable()) worker_.join();
  sending_ = true;
  abort_ = false;
  send_->setEnabled(false);
  status_->setText(QStringLiteral("Enviando o relatório para %1...").arg(settings.address));
  const QString programName = content_.programName;
  // The transfer runs on its own thread; results come back through the dialog's event queue.
  worker_ = std::thread([this, settings, programName, report, screenshot] {
    const TMailResult result = SendReportMail(
        settings, programName, report, screenshot,
        [this](qint64 sent, qint64 total) {
          QMetaObject::invokeMethod(this, [this, sent, total] { SendProgress(sent, total); }, Qt::QueuedConnection);
        },
        abort_);
    const QString address = settings.address;
    QMetaObject::invokeMethod(
        this, [this, result, address] { SendFinished(result.ok, result.error, address); }, Qt::QueuedConnection);
  });
}

void TCrashDialog::SendProgress(qint64 sent, qint64 total) {
  if (!sending_ || total <= 0) return;
  status_->setText(QStringLiteral("Enviando o relatório... %1%").arg(sent * 100 / total));
}

void TCrashDialog::SendFinished(bool ok, const QString& error, const QString& address) {
  if (!sending_) return;
  sending_ = false;
  if (worker_.joinable()) worker_.join();
  send_->setEnabled(true);
  if (ok) {
    status_->setText(QStringLiteral("Relatório enviado para %1.").arg(address));
    ui::MessageDlg(QStringLiteral("O relatório de erro foi enviado para %1.").arg(address), content_.title,
                   ui::TMsgDlgType::mtInformation, ui::mbOK, this);
  } else {
    status_->setText(QStringLiteral("Falha ao enviar o relatório: %1").arg(error));
    ui::ShowError(QStringLiteral("Falha ao enviar o relatório de erro: %1").arg(error), this);
  }
}

void TCrashDialog::StopSending() {
  abort_ = true;
  if (worker_.joinable()) worker_.join();
  sending_ = false;
}

void ShowReportText(const QString& title, const QString& text, QWidget* parent) {
  QDialog viewer(parent);
  viewer.setObjectName(QStringLiteral("BugReportViewer"));
  viewer.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&viewer);
  auto* edit = new QPlainTextEdit(&viewer);
  edit->setObjectName(QStringLiteral("ReportText"));
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  edit->setPlainText(ScrubText(text));
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
  layout->addWidget(buttons);
  viewer.resize(900, 600);
  ui::Ui().ExecModal(&viewer);
}

}  // namespace crash
