// The check of the rule on screen against the database, saved or not: F9 anywhere in the editor,
// or "Verificar comando" in the context menu of MemoComandoSQL. The findings are shown in a box;
// nothing on screen changes but the cursor of the command, which goes to the first finding that
// has a place in it.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QShortcut>
#include <QTextCursor>
#include <memory>

#include "controls/TAdvEditP.h"
#include "dataaccess/UClassConexoes.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fields.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Ui.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegra.h"
#include "rules/URegraFormulario.h"
#include "rules/VerificaRegra.h"
#include "rules/VerificacaoBanco.h"

namespace rules {

namespace {

const QString kTitulo = QStringLiteral("Verificação");

// The text of the findings, one per line.
QString TextoDosAchados(const std::vector<TAchado>& achados) {
  QStringList linhas;
  for (const TAchado& a : achados)
    linhas << (a.severidade == TSeveridade::Erro ? QStringLiteral("Erro: ") : QStringLiteral("Aviso: ")) + a.texto;
  return linhas.join(QLatin1Char('\n'));
}

// The rule as the check takes it. A settings text whose type is no integer (an imported list can
// carry any type text) gives a parameter without a type.
TRegraVerificada ParaVerificar(const TRegra& regra) {
  TRegraVerificada r;
  r.codRegra = regra.codRegra;
  r.programa = regra.programa;
  r.nomeRegra = regra.nomeRegra;
  r.comandoSQL = regra.comandoSQL;
  r.comandoExecucao = LerFlag(regra.flagComandoExecucao);
  for (const TParametroGravado& p : regra.parametros) {
    TParametroRegra parametro;
    parametro.nome = p.nome;
    try {
      const DadosParametro dados = LerDadosParametro(p.dados);
      parametro.tipo = dados.TipoParametro;
      parametro.nomeObjeto = dados.NomeObjeto;
      parametro.retornaValor = dados.FlagRetornaValor == QLatin1String("Sim");
    } catch (const sysutils::EConvertError&) {
    }
    r.parametros.push_back(std::move(parametro));
  }
  return r;
}

}  // namespace

void TFormCadastroRegraFormulario::InstalarVerificacaoComando() {
  auto* atalho = new QShortcut(QKeySequence(Qt::Key_F9), this);
  atalho->setObjectName(QStringLiteral("AtalhoVerificarComando"));
  connect(atalho, &QShortcut::activated, this, &TFormCadastroRegraFormulario::VerificarComando);

  ui::TMemo* memo = MemoComandoSQL();
  memo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& posicao) {
    // The memo's own menu, with the check after it.
    std::unique_ptr<QMenu> menu(memo->createStandardContextMenu(posicao));
    menu->setObjectName(QStringLiteral("MenuComandoSQL"));
    menu->addSeparator();
    QAction* verificar = menu->addAction(QStringLiteral("Verificar comando"));
    verificar->setObjectName(QStringLiteral("ActionVerificarComando"));
    verificar->setShortcut(QKeySequence(Qt::Key_F9));
    verificar->setShortcutContext(Qt::WidgetShortcut);
    connect(verificar, &QAction::triggered, this, &TFormCadastroRegraFormulario::VerificarComando,
            Qt::QueuedConnection);
    menu->exec(memo->viewport()->mapToGlobal(posicao));
  });
}

void TFormCadastroRegraFormulario::VerificarComando() {
  const TRegraVerificada regra = ParaVerificar(RegraDaTela());
  driver::TSQLConnection* conexao = dataaccess::VetorConexoes[dataaccess::ConexaoPadrao].ConexaoSQL;
  std::vector<TAchado> achados;
  bool verificada = false;
  auto verificar = [&] {
    achados = VerificarRegraNoBanco(*conexao, regra);
    verificada = true;
  };
  try {
    verificar();
  } catch (const sysutils::Exception& erro) {
    // A lost connection goes through the recovery of the data access layer, which repeats the
    // check after reconnecting; what it does not absorb is shown.
    try {
      dataaccess::TrataErroBanco(erro, this, conexao, verificar);
    } catch (const sysutils::Exception& restante) {
      ui::ShowError(restante.Message(), this);
      return;
    }
  }
  if (!verificada) return;  // the user chose to close the system
  if (achados.empty()) {
    ui::MessageDlg(QStringLiteral("Nenhum problema encontrado."), kTitulo, ui::TMsgDlgType::mtNone, ui::mbOK, this);
    return;
  }
  ui::MessageDlg(TextoDosAchados(achados), kTitulo, ui::TMsgDlgType::mtWarning, ui::mbOK, this);
  for (const TAchado& a : achados) {
    if (a.posicao < 0) continue;
    QTextCursor cursor = MemoComandoSQL()->textCursor();
    cursor.setPosition(std::min(a.posicao, static_cast<int>(regra.comandoSQL.size())));
    MemoComandoSQL()->setTextCursor(cursor);
    break;
  }
}

}  // namespace rules
