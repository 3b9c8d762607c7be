// TAdvEdit: copy, cut and the paste handler, and the context menu whose paste goes through it.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <cmath>
#include <functional>
#include <limits>

#include "controls/TAdvEditP.h"
#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Ui.h"

namespace {

QString SoDigitos(const QString& texto) {
  QString digitos;
  for (QChar c : texto)
    if (c.unicode() >= u'0' && c.unicode() <= u'9') digitos += c;
  return digitos;
}

bool EhLetra(QChar c) {
  return (c.unicode() >= u'A' && c.unicode() <= u'Z') || (c.unicode() >= u'a' && c.unicode() <= u'z');
}

}  // namespace

void TAdvEdit::ColocarNaAreaTransferencia(const QString& texto) { QGuiApplication::clipboard()->setText(texto); }

void TAdvEdit::CopiarSelecao() {
  if (TemCaractereSenha() || !hasSelectedText()) return;
  ColocarNaAreaTransferencia(selectedText());
}

void TAdvEdit::RecortarSelecao() {
  if (TemCaractereSenha() || !hasSelectedText()) return;
  ColocarNaAreaTransferencia(selectedText());
  SetSelText(QString());
}

void TAdvEdit::WMPaste() {
  const QMimeData* dados = QGuiApplication::clipboard()->mimeData();
  if (!dados || !dados->hasText()) return;
  const QString anterior = text();
  bool colou = false;
  try {
    colou = ColarTexto(dados->text());
    if (colou) advFormatar();
  } catch (const sysutils::EConvertError&) {
    colou = false;
  }
  if (colou) return;
  ui::ShowMessage(QStringLiteral("O conteúdo da área de transferência não pode ser copiado. Formato inválido"), window());
  setText(anterior);
}

bool TAdvEdit::ColarTexto(const QString& colado) {
  const QChar milhar = sysutils::FormatSettings().ThousandSeparator;
  switch (tratamento_) {
    case Numero: {
      const double inteiro = std::trunc(sysutils::StrToFloat(advRemoveCaractere(milhar, colado)));
      // A number beyond the integer range is refused rather than wrapped around.
      if (inteiro < std::numeric_limits<int32_t>::min() || inteiro > std::numeric_limits<int32_t>::max()) return false;
      advSetInteiro(static_cast<int32_t>(inteiro));
      return true;
    }
    case Valor:
    case ValorSinal:
      advSetValor(sysutils::StrToFloat(advRemoveCaractere(milhar, colado)));
      return true;
    case CodigoGrupo:
    case CEP:
    case CodigoBanco:
      setText(advAplicarMascara(SoDigitos(colado)));
      return true;
    case Data:
      setText(colado);
      return advDataValida();
    case CodigoEntidade:
      if (colado.isEmpty()) break;
      if (!EhLetra(colado[0])) return false;
      setText(sysutils::UpperCaseAscii(colado.left(1)) + SoDigitos(colado.mid(1)).left(6).rightJustified(6, QLatin1Char('0')));
      return true;
    case Geral: {
      if (colado.isEmpty()) break;
      const QString atual = text();
      QString novo = atual.left(SelStart()) + colado + atual.mid(SelStart() + SelLength());
      if (maxLength() > 0) novo.truncate(maxLength());
      setText(novo);
      return true;
    }
    case DiaMes:
    case MesAno:
      break;
  }
  setText(advAplicarMascara(colado));
  return true;
}

QMenu* TAdvEdit::CriarMenuContexto() {
  QMenu* menu = createStandardContextMenu();
  // QLineEdit names the actions of its menu. Its edits run as this control's own writes (one change
  // notification each), and its paste is WMPaste.
  for (QAction* acao : menu->actions()) {
    const QString nome = acao->objectName();
    std::function<void()> acaoPropria;
    if (nome == QLatin1String("edit-paste")) {
      acaoPropria = [this] { WMPaste(); };
    } else if (nome == QLatin1String("edit-undo")) {
      acaoPropria = [this] { EscreverComo([this] { QLineEdit::undo(); }); };
    } else if (nome == QLatin1String("edit-redo")) {
      acaoPropria = [this] { EscreverComo([this] { QLineEdit::redo(); }); };
    } else if (nome == QLatin1String("edit-cut")) {
      acaoPropria = [this] { RecortarSelecao(); };
    } else if (nome == QLatin1String("edit-delete")) {
      acaoPropria = [this] { SetSelText(QString()); };
    } else {
      continue;
    }
    QObject::disconnect(acao, &QAction::triggered, nullptr, nullptr);
    connect(acao, &QAction::triggered, this, [this, acaoPropria] {
      if (!isReadOnly()) acaoPropria();
    });
  }
  return menu;
}

void TAdvEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CriarMenuContexto();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}
