#pragma once
// A shown, active window with two formatted edits, and a small key script for real key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "controls/TAdvEditP.h"
#include "support/ScriptedUi.h"

// The control with its event handlers reachable, so that a test can run a handler directly and
// see the conversion error that leaves it.
class EditExposto : public TAdvEdit {
 public:
  using TAdvEdit::TAdvEdit;
  using TAdvEdit::focusOutEvent;
  using TAdvEdit::keyPressEvent;
};

// Sends a key script as real key events: plain characters are typed one by one (non-ASCII ones
// as key events carrying their text); {BS} {DEL} {LEFT} {RIGHT} {HOME} {END} {ENTER} {ESC} {TAB}
// {F2} {^C} {^V} {^X} {+INS} {+DEL} name single keys.
inline void Teclar(QWidget* alvo, const QString& roteiro) {
  struct Nome {
    const char* nome;
    Qt::Key tecla;
    Qt::KeyboardModifiers modificadores;
  };
  static const Nome nomes[] = {
      {"BS", Qt::Key_Backspace, Qt::NoModifier}, {"DEL", Qt::Key_Delete, Qt::NoModifier},
      {"LEFT", Qt::Key_Left, Qt::NoModifier},    {"RIGHT", Qt::Key_Right, Qt::NoModifier},
      {"HOME", Qt::Key_Home, Qt::NoModifier},    {"END", Qt::Key_End, Qt::NoModifier},
      {"ENTER", Qt::Key_Return, Qt::NoModifier}, {"ESC", Qt::Key_Escape, Qt::NoModifier},
      {"TAB", Qt::Key_Tab, Qt::NoModifier},      {"F2", Qt::Key_F2, Qt::NoModifier},
      {"^C", Qt::Key_C, Qt::ControlModifier},    {"^V", Qt::Key_V, Qt::ControlModifier},
      {"^X", Qt::Key_X, Qt::ControlModifier},    {"+INS", Qt::Key_Insert, Qt::ShiftModifier},
      {"+DEL", Qt::Key_Delete, Qt::ShiftModifier},
  };
  for (int i = 0; i < roteiro.size(); ++i) {
    const QChar c = roteiro[i];
    if (c == u'{') {
      const int fim = static_cast<int>(roteiro.indexOf(u'}', i));
      const QString nome = roteiro.mid(i + 1, fim - i - 1);
      bool achou = false;
      for (const Nome& n : nomes) {
        if (nome != QLatin1String(n.nome)) continue;
        QTest::keyClick(alvo, n.tecla, n.modificadores);
        achou = true;
      }
      EXPECT_TRUE(achou) << nome.toStdString();
      i = fim;
    } else if (c.unicode() < 128) {
      QTest::keyClick(alvo, static_cast<char>(c.unicode()));
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(alvo, &press);
      QApplication::sendEvent(alvo, &release);
    }
  }
}

class EditFixture : public testing::Test {
 protected:
  void SetUp() override {
    janela = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(janela.get());
    edit = new EditExposto(janela.get());
    edit->setObjectName(QStringLiteral("EditTeste"));
    outro = new EditExposto(janela.get());
    outro->setObjectName(QStringLiteral("EditOutro"));
    layout->addWidget(edit);
    layout->addWidget(outro);
    janela->show();
    janela->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
  }

  void TearDown() override { janela.reset(); }

  // Sets the kind, then the text and the selection, the control keeping the focus.
  EditExposto& Preparar(TipoTratamento tratamento, const QString& texto, int inicio = 0, int tamanho = 0) {
    edit->setAdvTratamento(tratamento);
    edit->setText(texto);
    edit->SetSelStart(inicio);
    edit->SetSelLength(tamanho);
    return *edit;
  }

  static QString AreaTransferencia() { return QGuiApplication::clipboard()->text(); }
  static void DefinirAreaTransferencia(const QString& texto) { QGuiApplication::clipboard()->setText(texto); }

  std::unique_ptr<QWidget> janela;
  EditExposto* edit = nullptr;
  EditExposto* outro = nullptr;
};

// Readable kind names in test messages.
inline const char* NomeTratamento(TipoTratamento t) {
  static const char* nomes[] = {"Geral", "Data", "Numero", "Valor", "ValorSinal", "CodigoEntidade",
                                "CodigoGrupo", "CEP", "DiaMes", "MesAno", "CodigoBanco"};
  return nomes[t];
}
