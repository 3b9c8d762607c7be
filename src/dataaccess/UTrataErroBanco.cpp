#include "dataaccess/UTrataErroBanco.h"

#include <QWidget>
#include <chrono>
#include <exception>
#include <thread>

#include "dataaccess/UFormTrataErroConexao.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Application.h"

namespace dataaccess {

TRespostaErroConexao RespostaErroConexao = TRespostaErroConexao::Tentar;
bool FalhaPendente = false;
QString MensagemErroConexao;
bool ConexaoEmTransacao = false;
int EsperaDeadlockMs = 1000;

namespace {

const char* const kFragmentosConexao[] = {
    "Foi forçado o cancelamento de uma conexão existente pelo host remoto",
    "Communication link failure",
    "Unable to complete network request to host",
    "Could not open a connection to SQL Server",
    "SQL Server Error: Provedor de Pipes Nomeados:",
    "TCP Provider: O tempo limite do semáforo expirou",
    "Erro geral de rede. Verifique a documentação da rede",
    "Falha de vínculo de comunicação",
    "Provedor TCP: O nome da rede especificado",
    "External exception C0000006",
};

[[noreturn]] void LevantaErroSimples(const QString& mensagem) { throw sysutils::Exception(mensagem); }

QString MensagemDe(const std::exception& e) {
  if (auto* ours = dynamic_cast<const sysutils::Exception*>(&e)) return ours->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace

bool ErroDeConexao(const QString& mensagem) {
  const QString texto = sysutils::UpperCaseAscii(mensagem);
  for (const char* fragmento : kFragmentosConexao)
    if (texto.contains(sysutils::UpperCaseAscii(QString::fromUtf8(fragmento)))) return true;
  return false;
}

bool ErroDeDeadlock(const QString& mensagem) {
  return sysutils::UpperCaseAscii(mensagem).contains(QLatin1String("DEADLOCK"));
}

QString MontaMensagemErro(const sysutils::Exception& erro) {
  return erro.Message() + QStringLiteral("\r\n\r\nErro: ") + erro.ClassName() + QStringLiteral(" (") +
         QString::number(erro.HelpContext()) + QStringLiteral(")");
}

void TrataErroBanco(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                    const TPassoRepetir& passo) {
  ConexaoEmTransacao = conexao && conexao->InTransaction();
  if (ErroDeConexao(erro.Message())) {
    TrataFalhaConexao(erro, owner, conexao, passo);
  } else if (!ConexaoEmTransacao && ErroDeDeadlock(erro.Message())) {
    RepeteAposDeadlock(erro, owner, conexao, passo);
  } else {
    LevantaErroSimples(erro.Message());
  }
}

void TrataFalhaConexao(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                       const TPassoRepetir& passo) {
  // The first error, kept to be raised again unchanged (with its own class) inside a transaction.
  std::exception_ptr primeiro = std::current_exception();
  RespostaErroConexao = TRespostaErroConexao::Tentar;
  MensagemErroConexao = MontaMensagemErro(erro);
  FalhaPendente = true;
  if (!ConexaoEmTransacao) {
    QWidget* janela = qobject_cast<QWidget*>(owner);
    while (FalhaPendente) {
      RespostaErroConexao = ExibeErroConexao(janela, MensagemErroConexao);
      if (RespostaErroConexao == TRespostaErroConexao::FecharSistema) break;
      try {
        if (!conexao) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma conexão para reconectar."));
        conexao->SetConnected(false);
        conexao->SetConnected(true);
        passo();
        FalhaPendente = false;
      } catch (const sysutils::Exception& novo) {
        if (!ErroDeConexao(novo.Message())) LevantaErroSimples(novo.Message());
        MensagemErroConexao = MontaMensagemErro(novo);
      } catch (const std::exception& novo) {
        LevantaErroSimples(MensagemDe(novo));
      }
    }
  }
  if (RespostaErroConexao == TRespostaErroConexao::FecharSistema) {
    FalhaPendente = false;
    ui::Application().Terminate();
  }
  if (FalhaPendente) {
    if (primeiro) std::rethrow_exception(primeiro);
    throw erro;
  }
}

void RepeteAposDeadlock(const sysutils::Exception& erro, QObject*, driver::TSQLConnection*, const TPassoRepetir& passo) {
  std::exception_ptr primeiro = std::current_exception();
  for (int tentativa = 1; tentativa < TentativasDeadlock; ++tentativa) {
    std::this_thread::sleep_for(std::chrono::milliseconds(EsperaDeadlockMs));
    try {
      passo();
      return;
    } catch (const std::exception&) {
      // The repetition's own error is dropped: the first deadlock is what the caller sees.
    }
  }
  if (primeiro) std::rethrow_exception(primeiro);
  throw erro;
}

TRespostaErroConexao ExibeErroConexao(QWidget* owner, const QString& detalhe) {
  auto* dialogo = new TFormTrataErroConexao(owner);
  dialogo->MemoErroMsg()->setPlainText(detalhe);
  dialogo->ShowModal();
  TRespostaErroConexao resposta = dialogo->Resposta();
  delete dialogo;
  return resposta;
}

}  // namespace dataaccess
