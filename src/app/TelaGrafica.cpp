#include "app/TelaGrafica.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdio>

namespace app {

namespace {

QtMessageHandler g_anterior = nullptr;

void EscreverErro(const QByteArray& linha) {
  // Also from the message handler, while Qt is failing: no Qt call, no buffering.
  const QByteArray texto = "zorv-regras: " + linha + '\n';
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, texto.constData(), static_cast<size_t>(texto.size()));
}

void AoMensagemDoQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem) {
  if (tipo != QtFatalMsg) {
    if (g_anterior) {
      g_anterior(tipo, contexto, mensagem);
    } else {
      const QByteArray texto = qFormatLogMessage(tipo, contexto, mensagem).toLocal8Bit() + '\n';
      std::fputs(texto.constData(), stderr);
    }
    return;
  }
  // Qt's text goes on (advice to reinstall, the plug-ins it has); its first sentence says what
  // failed.
  QString primeira = mensagem.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (const qsizetype fim = primeira.indexOf(QLatin1String(". ")); fim > 0) primeira.truncate(fim + 1);
  EscreverErro(QStringLiteral("a janela do editor de regras não pode ser aberta: %1").arg(primeira).toUtf8());
  // Nothing has run yet but the making of the application object: there is nothing to save or
  // close, and exit handlers of the half-made window system must not run.
  ::_exit(kSemTelaStatus);
}

}  // namespace

QString FaltaDeTela() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return {};
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty())
    return QStringLiteral("não há tela gráfica (a variável DISPLAY não está definida) para abrir o editor de regras.");
  int tela = 0;
  xcb_connection_t* conexao = xcb_connect(display.constData(), &tela);
  const bool falhou = xcb_connection_has_error(conexao) != 0;
  xcb_disconnect(conexao);
  if (falhou)
    return QStringLiteral("a tela gráfica %1 não aceitou a conexão; o editor de regras não pode ser aberto.")
        .arg(QString::fromLocal8Bit(display));
  return {};
}

GuardaDaTela::GuardaDaTela() : anterior_(qInstallMessageHandler(AoMensagemDoQt)) { g_anterior = anterior_; }

GuardaDaTela::~GuardaDaTela() {
  qInstallMessageHandler(anterior_);
  g_anterior = nullptr;
}

void DizerSemTela(const QString& motivo) { EscreverErro(motivo.toUtf8()); }

}  // namespace app
