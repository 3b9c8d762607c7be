#pragma once
// A new rule typed into the real editor the way a user fills it in, for the benchmarks that time
// the editor's own save.
#include <QCheckBox>
#include <QString>
#include <QStringList>

#include "controls/TAdvEditP.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegraFormulario.h"

namespace bench {

struct NewRule {
  QString programa;
  QString observacoes;
  QString mensagem;
  QString comando;
  bool todasAsCaixas = false;  // every "when" and "action" box ticked
};

// What the editor stores for each parameter TypeNewRule adds.
inline QString DadosDosParametros() {
  rules::DadosParametro d;
  d.TipoParametro = QStringLiteral("2 - Integer");
  d.NomeObjeto = QStringLiteral("EdtValor");
  d.FlagRetornaValor = QStringLiteral("Sim");
  return rules::EscreverDadosParametro(d);
}

// Clears the editor and types rule `code` ("Regra <code>") with an integer parameter per name,
// each bound to EdtValor and returning its value.
inline void TypeNewRule(rules::TFormCadastroRegraFormulario& editor, int code, const NewRule& rule,
                        const QStringList& parameters) {
  editor.LimparTela();
  editor.RegraNova = true;
  editor.EditCodRegra()->advSetInteiro(code);
  editor.EditPrograma()->setText(rule.programa);
  editor.EditNomeRegra()->setText(QStringLiteral("Regra %1").arg(code));
  editor.MemoObservacoes()->setPlainText(rule.observacoes);
  editor.EditMensagemValidacao()->setText(rule.mensagem);
  editor.MemoComandoSQL()->setPlainText(rule.comando);
  if (rule.todasAsCaixas)
    for (const char* caixa : {"CheckBoxAlteracao", "CheckBoxExclusao", "CheckBoxInclusao", "CheckBoxAtivar",
                              "CheckBoxAntesGravar", "CheckBoxDepoisGravar"})
      editor.CheckBox(caixa)->setChecked(true);
  for (const QString& nome : parameters)
    editor.AdicionarParametro(nome, QStringLiteral("2 - Integer"), QStringLiteral("EdtValor"), true);
}

}  // namespace bench
