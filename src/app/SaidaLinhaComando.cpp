#include "app/SaidaLinhaComando.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/sysutils/Exception.h"

namespace app {

void Escrever(FILE* saida, const QString& texto) {
  const QByteArray bytes = texto.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), saida);
}

void EscreverLinha(FILE* saida, const QString& texto) { Escrever(saida, texto + QLatin1Char('\n')); }

QString CampoCsv(const QString& campo) {
  if (!campo.contains(QLatin1Char(',')) && !campo.contains(QLatin1Char('"')) && !campo.contains(QLatin1Char('\n')) &&
      !campo.contains(QLatin1Char('\r')))
    return campo;
  QString c = campo;
  c.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + c + QLatin1Char('"');
}

TProgresso::TProgresso(QString oQue) : oQue_(std::move(oQue)), terminal_(::isatty(STDERR_FILENO) == 1) {
  relogio_.start();
}

void TProgresso::Passo(int feitas, int total) {
  const qint64 agora = relogio_.elapsed();
  if (agora < 1000 || agora - ultimo_ < 1000) return;
  ultimo_ = agora;
  mostrado_ = true;
  const QString texto = QStringLiteral("%1: %2 de %3").arg(oQue_).arg(feitas).arg(total);
  Escrever(stderr, terminal_ ? QLatin1Char('\r') + texto : texto + QLatin1Char('\n'));
  std::fflush(stderr);
}

void TProgresso::Fim() {
  if (mostrado_ && terminal_) Escrever(stderr, QStringLiteral("\n"));
}

int TUiTexto::MessageBox(const ui::MessageRequest& r) {
  QString texto = r.text;
  texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  EscreverLinha(stderr, texto);
  if (r.buttons & ui::mbOK) return ui::mrOk;
  if (r.buttons & ui::mbYes) return ui::mrYes;
  return ui::mrCancel;
}

int TUiTexto::ExecModal(QDialog*) {
  EscreverLinha(stderr, QStringLiteral("Uma janela seria mostrada; este modo não abre janelas."));
  return ui::mrCancel;
}

TReconexaoTexto::TReconexaoTexto(int tentativas) : tentativas_(tentativas) {
  dataaccess::RespostaSemJanela = [this](const QString& detalhe) {
    if (feitas_ >= tentativas_) {
      desistiu_ = true;
      EscreverLinha(stderr, QStringLiteral("Conexão perdida; desistindo após %1 tentativas.").arg(tentativas_));
      return dataaccess::TRespostaErroConexao::FecharSistema;
    }
    const int segundos = 1 << feitas_;
    ++feitas_;
    EscreverLinha(stderr, QStringLiteral("Conexão perdida; nova tentativa em %1 s").arg(segundos));
    // The server's words, after the line a script looks for.
    EscreverLinha(stderr, detalhe.section(QLatin1Char('\n'), 0, 0));
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    return dataaccess::TRespostaErroConexao::Tentar;
  };
}

TReconexaoTexto::~TReconexaoTexto() { dataaccess::RespostaSemJanela = nullptr; }

int ExecutarSemJanela(const QString& prefixo, const std::function<int()>& trabalho) {
  TUiTexto uiTexto;
  ui::IUiService* anterior = ui::SetUi(&uiTexto);
  int rc = 2;
  try {
    dataaccess::IniciaRegistroConexoes();
    connection::NomeConexaoSelecionada.clear();
    CarregarChaveCriptografia();
    rc = trabalho();
  } catch (const sysutils::Exception& e) {
    EscreverLinha(stderr, QStringLiteral("%1: %2").arg(prefixo, e.Message()));
    rc = 2;
  } catch (const std::exception& e) {
    EscreverLinha(stderr, QStringLiteral("%1: %2").arg(prefixo, QString::fromUtf8(e.what())));
    rc = 2;
  }
  std::fflush(stdout);
  connection::DMConexaoRegra = nullptr;
  dataaccess::EncerraRegistroConexoes();
  ui::SetUi(anterior);
  return rc;
}

}  // namespace app
