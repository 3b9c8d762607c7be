#include "platform/crash/MailSender.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QLocale>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/crash/Secrets.h"
#include "platform/sysutils/AppPaths.h"

namespace crash {

namespace {

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ProgressContext {
  const std::function<void(qint64, qint64)>* progress;
  const std::atomic<bool>* abort;
};

int OnProgress(void* arg, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* ctx = static_cast<ProgressContext*>(arg);
  if (ctx->abort->load()) return 1;
  if (*ctx->progress) (*ctx->progress)(static_cast<qint64>(ulnow), static_cast<qint64>(ultotal));
  return 0;
}

std::string Angle(const QString& address) { return "<" + address.trimmed().toStdString() + ">"; }

// RFC 5322 date, always in English.
std::string MailDate() {
  return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss t")).toStdString();
}

}  // namespace

TMailSettings ReadMailSettings() {
  TMailSettings s;
  s.address = sysutils::ReadSetting(QStringLiteral("Relatorio/Endereco"), QString()).trimmed();
  s.server = sysutils::ReadSetting(QStringLiteral("Relatorio/ServidorSmtp"), QString()).trimmed();
  s.user = sysutils::ReadSetting(QStringLiteral("Relatorio/UsuarioSmtp"), QString()).trimmed();
  s.sender = sysutils::ReadSetting(QStringLiteral("Relatorio/Remetente"), QString()).trimmed();
  if (s.sender.isEmpty()) s.sender = s.address;
  s.implicitTls = sysutils::ReadSetting(QStringLiteral("Relatorio/SmtpSsl"), QStringLiteral("0")).trimmed() == QLatin1String("1");
  const QString portText = sysutils::ReadSetting(QStringLiteral("Relatorio/PortaSmtp"), QString()).trimmed();
  s.port = s.implicitTls ? 465 : 25;
  if (const char* pw = std::getenv(kSmtpPasswordVariable)) s.password = QString::fromLocal8Bit(pw);
  RegisterSecret(s.password);
  if (!portText.isEmpty()) {
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
      s.problem = QStringLiteral("A porta SMTP \"%1\" (Relatorio/PortaSmtp em %2) não é um número de porta válido.")
                      .arg(portText, sysutils::SettingsFilePath());
      return s;
    }
    s.port = port;
  }
  if (s.address.isEmpty() || s.server.isEmpty()) {
    s.problem = QStringLiteral(
                    "O envio do relatório de erro não está configurado. Defina em %1, no grupo [Relatorio], "
                    "as chaves Endereco (o endereço que recebe os relatórios) e ServidorSmtp (o servidor de "
                    "e-mail); se preciso, também PortaSmtp (25 por padrão), UsuarioSmtp e Remetente. "
                    "A senha SMTP, quando houver, fica na variável de ambiente %2.")
                    .arg(sysutils::SettingsFilePath(), QLatin1String(kSmtpPasswordVariable));
  }
  return s;
}

TMailResult SendReportMail(const TMailSettings& settings, const QString& programName, const QByteArray& report,
                           const QByteArray& screenshotPng, const std::function<void(qint64, qint64)>& progress,
                           const std::atomic<bool>& abort) {
  TMailResult result;
  if (!settings.problem.isEmpty()) {
    result.error = settings.problem;
    return result;
  }
  InitialiseCurlOnce();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = QStringLiteral("não foi possível iniciar a libcurl");
    return result;
  }
  CURL* h = curl.get();
  char errorText[CURL_ERROR_SIZE] = {};
  const std::string url = std::string(settings.implicitTls ? "smtps://" : "smtp://") +
                          settings.server.toStdString() + ":" + std::to_string(settings.port);
  const std::string from = Angle(settings.sender);
  const std::string user = settings.user.toStdString();
  const std::string password = settings.password.toStdString();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 180L);
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  if (!user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    // Credentials only over an encrypted connection.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
      curl_slist_append(nullptr, Angle(settings.address).c_str()), curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

  curl_slist* headerList = nullptr;
  headerList = curl_slist_append(headerList, ("Date: " + MailDate()).c_str());
  headerList = curl_slist_append(headerList, ("From: " + from).c_str());
  headerList = curl_slist_append(headerList, ("To: " + Angle(settings.address)).c_str());
  headerList = curl_slist_append(headerList, "Subject: bug report");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList, curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(h), curl_mime_free);
  const std::string body = ("Relatório de erro de " + programName + " anexado (bugreport.txt), com a imagem das "
                            "janelas do programa (screenshot.png).\r\n").toStdString();
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_data(part, body.data(), body.size());
  curl_mime_type(part, "text/plain; charset=UTF-8");
  curl_mime_encoder(part, "quoted-printable");

  part = curl_mime_addpart(mime.get());
  curl_mime_data(part, report.constData(), static_cast<size_t>(report.size()));
  curl_mime_type(part, "text/plain; charset=UTF-8");
  curl_mime_filename(part, "bugreport.txt");
  curl_mime_encoder(part, "base64");

  part = curl_mime_addpart(mime.get());
  curl_mime_data(part, screenshotPng.constData(), static_cast<size_t>(screenshotPng.size()));
  curl_mime_type(part, "image/png");
  curl_mime_filename(part, "screenshot.png");
  curl_mime_encoder(part, "base64");
  curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

  ProgressContext ctx{&progress, &abort};
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ctx);

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) {
    result.ok = true;
    return result;
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK && abort.load()) {
    result.error = QStringLiteral("envio cancelado");
    return result;
  }
  const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
  result.error = ScrubText(QStringLiteral("%1 (%2, servidor %3:%4)")
                               .arg(detail, QString::fromUtf8(curl_easy_strerror(rc)), settings.server)
                               .arg(settings.port));
  return result;
}

}  // namespace crash
