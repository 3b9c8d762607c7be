// The editor's save and delete on a database that other users change at the same time. Each runs
// as one unit of work in one transaction. A rule loaded here is read again, locked, before it is
// written or deleted, and compared with the rule as loaded: when someone else changed or deleted
// it meanwhile, nothing is written and the user chooses in a "Conflito" box. A new rule's code is a
// proposal: its save takes the next free code when the proposal was taken meanwhile, and checks
// its names where no other new rule can be saved at the same time.
#include <QCheckBox>

#include "controls/TAdvEditP.h"
#include "dataaccess/UClassDataAccess.h"
#include "dataaccess/UServidor.h"
#include "dataaccess/UUnidadeTrabalho.h"
#include "platform/dataset/DBClient.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Ui.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegraSQL.h"

namespace rules {

namespace {

const QString kTituloConflito = QStringLiteral("Conflito");
const QString kAlteradaPorOutro = QStringLiteral("A Regra foi alterada por outro usuário depois de carregada.");

// Answers of the buttons of the "Conflito" boxes.
enum TRespostaConflito : int {
  rcSobrescrever = 100,
  rcRecarregar,
  rcGravarComoNova,
  rcExcluirMesmoAssim,
  rcCancelar,
};

const ui::MessageButton kCancelar{QStringLiteral("&Cancelar"), rcCancelar};

// Seconds a save or a delete waits at most for a lock another user holds.
constexpr int kEsperaBloqueioSegundos = 15;

}  // namespace

void TFormCadastroRegraFormulario::EscreverRegra(const TRegra& regra, bool inserir) {
  PrepararComando(inserir ? sql::InserirRegra() : sql::AlterarRegra());
  VincularRegra(CDSComando->Params(), regra);
  CDSComando->Execute();
}

void TFormCadastroRegraFormulario::EscreverParametros(const TRegra& regra, const QStringList& removidos) {
  for (const TParametroGravado& p : regra.parametros) {
    AbrirComando(sql::LocalizarParametro(regra.codRegra, p.nome));
    PrepararComando(CDSComando->IsEmpty() ? sql::InserirParametro() : sql::AlterarParametro());
    VincularParametro(CDSComando->Params(), regra.codRegra, p);
    CDSComando->Execute();
  }
  if (!removidos.isEmpty()) {
    PrepararComando(sql::ExcluirParametrosRemovidos(regra.codRegra, removidos));
    CDSComando->Execute();
  }
}

std::optional<TRegra> TFormCadastroRegraFormulario::RegraCarregadaDe(int codRegra) const {
  if (codRegra != codigoCarregado_) return std::nullopt;
  return regraCarregada_;
}

std::optional<TRegra> TFormCadastroRegraFormulario::LerRegraBloqueada(int codRegra) {
  AbrirComando(sql::CarregarRegraBloqueada(codRegra, dataaccess::TipoServidor(*conexao_)));
  if (CDSComando->IsEmpty()) return std::nullopt;
  TRegra regra = LerRegra(*CDSComando);
  // The parameter rows change only with their rule, whose row this transaction now holds.
  AbrirComando(sql::CarregarParametros(codRegra));
  regra.parametros = LerParametros(*CDSComando);
  return regra;
}

int TFormCadastroRegraFormulario::CodigoLivre(int proposto) {
  const dataaccess::TTipoServidor servidor = dataaccess::TipoServidor(*conexao_);
  if (proposto > 0) {
    AbrirComando(sql::CodigoOcupado(proposto, servidor));
    if (CDSComando->IsEmpty()) return proposto;
  }
  AbrirComando(sql::ProximoCodigoNaGravacao(servidor));
  const int codigo = CDSComando->FieldByName(QStringLiteral("CodRegra"))->AsInteger();
  return codigo != 0 ? codigo : 1;
}

dataaccess::TUnidadeTrabalho TFormCadastroRegraFormulario::Unidade(bool reservarTabela) const {
  dataaccess::TUnidadeTrabalho unidade;
  unidade.Opcoes.lockTimeoutSeconds = kEsperaBloqueioSegundos;
  if (reservarTabela) unidade.Opcoes.protectedWrites = {QStringLiteral("RegraFormulario")};
  return unidade;
}

dataaccess::TUnidadeTrabalho TFormCadastroRegraFormulario::UnidadeGravacao(TModoGravacao modo) {
  // The screen cannot change while the unit runs (the database-error dialog is modal): what it
  // holds now is what every run writes.
  const TRegra tela = RegraDaTela();
  if (modo == TModoGravacao::Nova || modo == TModoGravacao::ComoNova) {
    dataaccess::TUnidadeTrabalho unidade = Unidade(true);
    const int proposto = modo == TModoGravacao::Nova ? tela.codRegra : 0;
    unidade.Executar = [this, tela, proposto] {
      if (RegraJaCadastrada()) {
        desistencia_ = TDesistencia::Duplicada;
        return false;
      }
      TRegra nova = tela;
      nova.codRegra = codigoUsado_ = CodigoLivre(proposto);
      // Rows under a free code belong to no rule: the new rule starts with its own list only.
      PrepararComando(sql::ExcluirParametrosDaRegra(nova.codRegra));
      CDSComando->Execute();
      EscreverRegra(nova, true);
      EscreverParametros(nova, {});
      return true;
    };
    unidade.Gravada = [this, tela] {
      TRegra enviada = tela;
      enviada.codRegra = codigoUsado_;
      return LerRegraGravada(codigoUsado_) == enviada;
    };
    return unidade;
  }

  dataaccess::TUnidadeTrabalho unidade = Unidade(false);
  const std::optional<TRegra> carregada = RegraCarregadaDe(tela.codRegra);
  const QStringList removidos = ParametrosExcluidos;
  const bool sobrescrever = modo == TModoGravacao::Sobrescrever;
  unidade.Executar = [this, tela, carregada, removidos, sobrescrever] {
    const std::optional<TRegra> guardada = LerRegraBloqueada(tela.codRegra);
    if (!guardada) {
      desistencia_ = carregada ? TDesistencia::Excluida : TDesistencia::NaoExiste;
      return false;
    }
    if (!sobrescrever && guardada != carregada) {
      desistencia_ = TDesistencia::Alterada;
      return false;
    }
    QStringList apagar = removidos;
    if (sobrescrever) {
      // Exactly the screen's list: every stored name it does not hold goes.
      apagar.clear();
      for (const TParametroGravado& p : guardada->parametros)
        if (!tela.Parametro(p.nome)) apagar << p.nome;
    }
    EscreverRegra(tela, false);
    EscreverParametros(tela, apagar);
    return true;
  };
  unidade.Gravada = [this, tela, removidos, sobrescrever] {
    const std::optional<TRegra> guardada = LerRegraGravada(tela.codRegra);
    if (!guardada) return false;
    // What the save leaves: the screen's rule and list, and (but for an overwrite) the stored rows
    // neither listed nor removed as they are.
    TRegra esperada = tela;
    if (!sobrescrever)
      for (const TParametroGravado& p : guardada->parametros)
        if (!esperada.Parametro(p.nome) && !removidos.contains(p.nome)) esperada.parametros.push_back(p);
    return *guardada == esperada;
  };
  return unidade;
}

dataaccess::TUnidadeTrabalho TFormCadastroRegraFormulario::UnidadeExclusao(bool mesmoAlterada) {
  dataaccess::TUnidadeTrabalho unidade = Unidade(false);
  const int codigo = EditCodRegra()->advGetInteiro();
  const std::optional<TRegra> carregada = RegraCarregadaDe(codigo);
  unidade.Executar = [this, codigo, carregada, mesmoAlterada] {
    const std::optional<TRegra> guardada = LerRegraBloqueada(codigo);
    if (!guardada && carregada) {
      desistencia_ = TDesistencia::Excluida;
      return false;
    }
    if (guardada && !mesmoAlterada && guardada != carregada) {
      desistencia_ = TDesistencia::Alterada;
      return false;
    }
    excluida_ = guardada.value_or(TRegra{});
    // The rule row and its parameter rows go together, so that no parameter row is left to join
    // the next rule that receives the same code.
    PrepararComando(sql::ExcluirRegra(codigo));
    CDSComando->Execute();
    PrepararComando(sql::ExcluirParametrosDaRegra(codigo));
    CDSComando->Execute();
    return true;
  };
  // Done when the rule this delete removed is no longer there: a rule stored under the code since
  // then is someone else's, and stays.
  unidade.Gravada = [this, codigo] { return LerRegraGravada(codigo) != excluida_; };
  return unidade;
}

int TFormCadastroRegraFormulario::PerguntarConflito(const QString& texto, const std::vector<ui::MessageButton>& botoes) {
  return ui::MessageDlgButtons(texto, kTituloConflito, ui::TMsgDlgType::mtWarning, botoes, rcCancelar, rcCancelar,
                               this);
}

bool TFormCadastroRegraFormulario::ExecutarUnidade(const dataaccess::TUnidadeTrabalho& unidade,
                                                   dataaccess::TFimUnidade& fim) {
  desistencia_ = TDesistencia::Nenhuma;
  try {
    fim = dataaccess::ExecutaUnidade(this, conexao_, unidade);
  } catch (const sysutils::Exception& erro) {
    ui::ShowError(erro.Message(), this);
    return false;
  }
  return fim != dataaccess::TFimUnidade::Encerrada;
}

void TFormCadastroRegraFormulario::BitBtnGravarClick() {
  if (!ValidarCampos()) return;
  // The rule row, every parameter row and the deletion of removed parameters are one unit: a
  // failure leaves nothing half saved, and after a lost connection the whole save runs again.
  const int codigoMostrado = EditCodRegra()->advGetInteiro();
  TModoGravacao modo = RegraNova ? TModoGravacao::Nova : TModoGravacao::Carregada;
  for (;;) {
    dataaccess::TFimUnidade fim;
    if (!ExecutarUnidade(UnidadeGravacao(modo), fim)) return;
    if (fim == dataaccess::TFimUnidade::Concluida) break;
    switch (desistencia_) {
      case TDesistencia::Duplicada:
        ui::MessageDlg(QStringLiteral("Não é possível gravar essa Regra.\nJá existe uma regra cadastrada com esse "
                                      "Nome de Regra e Programa!"),
                       QStringLiteral("Validação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
        Focar(EditPrograma());
        return;
      case TDesistencia::Alterada: {
        const int resposta = PerguntarConflito(kAlteradaPorOutro, {{QStringLiteral("&Sobrescrever"), rcSobrescrever},
                                                                   {QStringLiteral("&Recarregar"), rcRecarregar},
                                                                   kCancelar});
        if (resposta == rcRecarregar) EditCodRegraExit();
        if (resposta != rcSobrescrever) return;
        modo = TModoGravacao::Sobrescrever;
        continue;
      }
      case TDesistencia::Excluida:
        if (PerguntarConflito(QStringLiteral("A Regra foi excluída por outro usuário."),
                              {{QStringLiteral("&Gravar como Nova"), rcGravarComoNova}, kCancelar}) != rcGravarComoNova)
          return;
        modo = TModoGravacao::ComoNova;
        continue;
      case TDesistencia::NaoExiste:
      case TDesistencia::Nenhuma:
        ui::MessageDlg(
            QStringLiteral("Não é possível gravar essa Regra.\nNão existe regra cadastrada com esse Código!"),
            QStringLiteral("Validação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
        Focar(EditCodRegra());
        return;
    }
  }
  QString texto = QStringLiteral("A Regra foi Alterada com sucesso!");
  if (modo == TModoGravacao::Nova || modo == TModoGravacao::ComoNova) {
    // The code shown was a proposal: the message names the code used when it is another one, and
    // always for a rule saved anew in place of one deleted.
    texto = codigoUsado_ == codigoMostrado && modo == TModoGravacao::Nova
                ? QStringLiteral("A Regra foi Cadastrada com sucesso!")
                : QStringLiteral("A Regra foi Cadastrada com sucesso com o código %1!").arg(codigoUsado_);
  }
  ui::MessageDlg(texto, QStringLiteral("Confirmação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
  LimparTela();
  HabilitarBotoes(true);
  Focar(EditCodRegra());
}

void TFormCadastroRegraFormulario::BitBtnExcluirClick() {
  if (ui::MessageDlg(QStringLiteral("Deseja realmente excluir essa Regra de Validação?"), QStringLiteral("Atenção"),
                     ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo, this) == ui::mrYes) {
    bool mesmoAlterada = false;
    for (;;) {
      dataaccess::TFimUnidade fim;
      if (!ExecutarUnidade(UnidadeExclusao(mesmoAlterada), fim)) return;
      if (fim == dataaccess::TFimUnidade::Concluida) break;
      if (desistencia_ == TDesistencia::Excluida) {
        ui::MessageDlg(QStringLiteral("A Regra já foi excluída por outro usuário."), kTituloConflito,
                       ui::TMsgDlgType::mtWarning, ui::mbOK, this);
        break;
      }
      // Changed by someone else: deleted only when the user says so; otherwise the screen stays.
      if (PerguntarConflito(kAlteradaPorOutro, {{QStringLiteral("&Excluir Mesmo Assim"), rcExcluirMesmoAssim},
                                                kCancelar}) != rcExcluirMesmoAssim)
        return;
      mesmoAlterada = true;
    }
  }
  LimparTela();
  HabilitarBotoes(true);
  Focar(EditCodRegra());
}

}  // namespace rules
