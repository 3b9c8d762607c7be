#include "platform/crash/MailSender.h"

#include <QDateTime>
#include <QLocale>
#include <cstdlib>
#include <memory>

#include "platform/crash/CurlLibrary.h"
#include "platform/crash/Secrets.h"
#include "platform/sysutils/AppPaths.h"

namespace crash {

namespace {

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

// GCC 12 at -O3 warns that the memcpy inside std::string's insertion of "<" may overlap its
// source (a known false alarm of -Wrestrict in the inlined library code: the string is a fresh
// temporary); it is silenced for this function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string Angle(const QString& address) { return "<" + address.trimmed().toStdString() + ">"; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
  const TCurlFunctions* curlLoaded = LoadCurl(&result.error);
  if (!curlLoaded) return result;
  const TCurlFunctions& c = *curlLoaded;
  std::unique_ptr<CURL, decltype(c.easy_cleanup)> curl(c.easy_init(), c.easy_cleanup);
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
  c.easy_setopt(h, CURLOPT_URL, url.c_str());
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  c.easy_setopt(h, CURLOPT_TIMEOUT, 180L);
  c.easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  if (!user.empty()) {
    c.easy_setopt(h, CURLOPT_USERNAME, user.c_str());
    c.easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    // Credentials only over an encrypted connection.
    c.easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    c.easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  std::unique_ptr<curl_slist, decltype(c.slist_free_all)> recipients(
      c.slist_append(nullptr, Angle(settings.address).c_str()), c.slist_free_all);
  c.easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

  curl_slist* headerList = nullptr;
  headerList = c.slist_append(headerList, ("Date: " + MailDate()).c_str());
  headerList = c.slist_append(headerList, ("From: " + from).c_str());
  headerList = c.slist_append(headerList, ("To: " + Angle(settings.address)).c_str());
  headerList = c.slist_append(headerList, "Subject: bug report");
  std::unique_ptr<curl_slist, decltype(c.slist_free_all)> headers(headerList, c.slist_free_all);
  c.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, decltype(c.mime_free)> mime(c.mime_init(h), c.mime_free);
  const std::string body = ("Relatório de erro de " + programName + " anexado (bugreport.txt), com a imagem das "
                            "janelas do programa (screenshot.png).\r\n").toStdString();
  curl_mimepart* part = c.mime_addpart(mime.get());
  c.mime_data(part, body.data(), body.size());
  c.mime_type(part, "text/plain; charset=UTF-8");
  c.mime_encoder(part, "quoted-printable");

  part = c.mime_addpart(mime.get());
  c.mime_data(part, report.constData(), static_cast<size_t>(report.size()));
  c.mime_type(part, "text/plain; charset=UTF-8");
  c.mime_filename(part, "bugreport.txt");
  c.mime_encoder(part, "base64");

  part = c.mime_addpart(mime.get());
  c.mime_data(part, screenshotPng.constData(), static_cast<size_t>(screenshotPng.size()));
  c.mime_type(part, "image/png");
  c.mime_filename(part, "screenshot.png");
  c.mime_encoder(part, "base64");
  c.easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

  ProgressContext ctx{&progress, &abort};
  c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  c.easy_setopt(h, CURLOPT_XFERINFODATA, &ctx);

  const CURLcode rc = c.easy_perform(h);
  if (rc == CURLE_OK) {
    result.ok = true;
    return result;
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK && abort.load()) {
    result.error = QStringLiteral("envio cancelado");
    return result;
  }
  const QString detail = QString::fromUtf8(errorText[0] ? errorText : c.easy_strerror(rc));
  result.error = ScrubText(QStringLiteral("%1 (%2, servidor %3:%4)")
                               .arg(detail, QString::fromUtf8(c.easy_strerror(rc)), settings.server)
                               .arg(settings.port));
  return result;
}

}  // namespace crash
