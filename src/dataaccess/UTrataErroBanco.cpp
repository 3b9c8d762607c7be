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
bool TextoDeErroClassificado = true;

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

// The back end's classification of the error; Unclassified for an error made from a text alone.
sysutils::TDatabaseFault FalhaDe(const sysutils::Exception& erro) {
  const auto* banco = dynamic_cast<const sysutils::EDatabaseError*>(&erro);
  return banco ? banco->Fault() : sysutils::TDatabaseFault::Unclassified;
}

bool LerTexto(sysutils::TDatabaseFault falha) {
  return falha == sysutils::TDatabaseFault::Unclassified || TextoDeErroClassificado;
}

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

bool ErroDeConexao(const sysutils::Exception& erro) {
  const sysutils::TDatabaseFault falha = FalhaDe(erro);
  if (falha == sysutils::TDatabaseFault::ConnectionLost) return true;
  return LerTexto(falha) && ErroDeConexao(erro.Message());
}

bool ErroDeDeadlock(const sysutils::Exception& erro) {
  const sysutils::TDatabaseFault falha = FalhaDe(erro);
  if (falha == sysutils::TDatabaseFault::LockConflict) return true;
  return LerTexto(falha) && ErroDeDeadlock(erro.Message());
}

QString MontaMensagemErro(const sysutils::Exception& erro) {
  return erro.Message() + QStringLiteral("\r\n\r\nErro: ") + erro.ClassName() + QStringLiteral(" (") +
         QString::number(erro.HelpContext()) + QStringLiteral(")");
}

bool FechamentoPedido() {
  return RespostaErroConexao == TRespostaErroConexao::FecharSistema && ui::Application().Terminated();
}

void TrataErroBanco(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                    const TPassoRepetir& passo) {
  // The end of an operation that the user ended goes on unchanged.
  if (dynamic_cast<const sysutils::EAbort*>(&erro)) throw;
  ConexaoEmTransacao = conexao && conexao->InTransaction();
  if (ErroDeConexao(erro)) {
    TrataFalhaConexao(erro, owner, conexao, passo);
  } else if (!ConexaoEmTransacao && ErroDeDeadlock(erro)) {
    RepeteAposDeadlock(erro, owner, conexao, passo);
  } else {
    LevantaErroSimples(erro.Message());
  }
}

bool RecuperaConexao(QObject* owner, driver::TSQLConnection* conexao, const TPassoRepetir& passo) {
  QWidget* janela = qobject_cast<QWidget*>(owner);
  bool pendente = true;
  while (pendente) {
    // Once the end was asked for there is no dialog any more: reconnecting without one would
    // loop unseen, so the answer is to close the system.
    RespostaErroConexao = ui::Application().Terminated() ? TRespostaErroConexao::FecharSistema
                                                         : ExibeErroConexao(janela, MensagemErroConexao);
    if (RespostaErroConexao == TRespostaErroConexao::FecharSistema) break;
    try {
      if (!conexao) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma conexão para reconectar."));
      conexao->SetConnected(false);
      conexao->SetConnected(true);
      passo();
      // A recovery nested in the step may have been ended by the user.
      if (FechamentoPedido()) break;
      pendente = false;
    } catch (const sysutils::EAbort&) {
      throw;
    } catch (const sysutils::Exception& novo) {
      if (FechamentoPedido()) break;
      if (!ErroDeConexao(novo)) LevantaErroSimples(novo.Message());
      MensagemErroConexao = MontaMensagemErro(novo);
    } catch (const std::exception& novo) {
      LevantaErroSimples(MensagemDe(novo));
    }
  }
  FalhaPendente = false;
  if (!pendente) return true;
  RespostaErroConexao = TRespostaErroConexao::FecharSistema;
  ui::Application().Terminate();
  return false;
}

void TrataFalhaConexao(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                       const TPassoRepetir& passo) {
  // The first error, kept to be raised again unchanged (with its own class) inside a transaction.
  std::exception_ptr primeiro = std::current_exception();
  RespostaErroConexao = TRespostaErroConexao::Tentar;
  MensagemErroConexao = MontaMensagemErro(erro);
  FalhaPendente = true;
  // Inside a transaction the work before the error is gone with the connection: repeating this one
  // statement cannot restore it. The error goes to whoever runs the transaction as a whole.
  if (ConexaoEmTransacao) {
    if (primeiro) std::rethrow_exception(primeiro);
    throw erro;
  }
  RecuperaConexao(owner, conexao, passo);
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
  // The end of the program may come while the dialog opens (a signal that arrived while the failed
  // call was blocked): the dialog is then never shown, or closed unanswered, and nobody chose to
  // retry. The system is ending: nothing is reconnected and no work repeated.
  const TRespostaErroConexao resposta =
      ui::Application().Terminated() ? TRespostaErroConexao::FecharSistema : dialogo->Resposta();
  delete dialogo;
  return resposta;
}

}  // namespace dataaccess
