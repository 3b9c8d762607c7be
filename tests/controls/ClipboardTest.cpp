// Copy, cut and paste by kind: the shortcuts, Shift+Insert and the context menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

#include "EditFixture.h"

using T = TAdvEdit;

namespace {

const QString kFalhaColar = QStringLiteral("O conteúdo da área de transferência não pode ser copiado. Formato inválido");

enum class Via { CtrlV, Menu, ShiftInsert };

struct CasoColar {
  TipoTratamento tratamento;
  const char* inicial;
  int inicio, selecao;
  const char* colado;
  Via via;
  const char* esperado;
  bool falha;
};

const CasoColar kCasos[] = {
    {T::Valor, "0,00", 0, 0, "1.234,56", Via::CtrlV, "1.234,56", false},
    {T::Valor, "0,00", 0, 0, "-7", Via::CtrlV, "7,00", false},
    {T::Valor, "0,00", 0, 0, "-7", Via::Menu, "-7,00", false},
    {T::ValorSinal, "0,00", 0, 0, "-7", Via::CtrlV, "-7,00", false},
    {T::Valor, "5,00", 0, 0, "1,2,3", Via::CtrlV, "5,00", true},
    {T::Numero, "0", 0, 0, "1.234,56", Via::CtrlV, "1234", false},
    {T::Numero, "0", 0, 0, "-5", Via::CtrlV, "5", false},
    {T::Numero, "0", 0, 0, "-5", Via::Menu, "-5", false},
    {T::Numero, "0", 0, 0, "-5", Via::ShiftInsert, "-5", false},
    {T::Numero, "7", 0, 0, "abc", Via::CtrlV, "7", true},
    // Beyond the integer range the paste fails instead of wrapping around.
    {T::Numero, "7", 0, 0, "99999999999", Via::CtrlV, "7", true},
    {T::Data, "  /  /    ", 0, 0, "15/03/2024", Via::CtrlV, "15/03/2024", false},
    {T::Data, "  /  /    ", 0, 0, "31/02/2024", Via::CtrlV, "  /  /    ", true},
    {T::Data, "01/01/2000", 0, 0, "x", Via::Menu, "01/01/2000", true},
    {T::CEP, "     -   ", 0, 0, "12-345/678", Via::CtrlV, "12345-678", false},
    {T::CodigoGrupo, "0.000.00.00", 0, 0, "grupo 12345", Via::CtrlV, "0.001.23.45", false},
    {T::CodigoBanco, "0", 0, 0, "b1234", Via::CtrlV, "1.234", false},
    {T::CodigoBanco, "0", 0, 0, "123456789012", Via::CtrlV, "0", true},
    {T::CodigoEntidade, "", 0, 0, "x12", Via::CtrlV, "X000012", false},
    {T::CodigoEntidade, "", 0, 0, "a1-2-3-4-5-6-7-8", Via::CtrlV, "A123456", false},
    {T::CodigoEntidade, "A000001", 0, 0, "12", Via::CtrlV, "A000001", true},
    {T::Geral, "abc", 3, 0, "defgh", Via::CtrlV, "abcdefgh", false},
    {T::Geral, "abcdef", 1, 2, "XY", Via::Menu, "aXYdef", false},
    {T::DiaMes, "  /  ", 0, 0, "25/12", Via::CtrlV, "25/12", false},
};

void PrintTo(const CasoColar& c, std::ostream* os) {
  *os << NomeTratamento(c.tratamento) << " \"" << c.inicial << "\" pasting \"" << c.colado << "\"";
}

class Paste : public EditFixture, public testing::WithParamInterface<CasoColar> {};

void Colar(TAdvEdit* edit, Via via) {
  switch (via) {
    case Via::CtrlV:
      Teclar(edit, QStringLiteral("{^V}"));
      break;
    case Via::ShiftInsert:
      Teclar(edit, QStringLiteral("{+INS}"));
      break;
    case Via::Menu: {
      std::unique_ptr<QMenu> menu(edit->CriarMenuContexto());
      const QString colar = QLineEdit::tr("&Paste");
      QAction* acao = nullptr;
      for (QAction* a : menu->actions())
        if (a->text().section(u'\t', 0, 0) == colar) acao = a;
      ASSERT_NE(acao, nullptr);
      ASSERT_TRUE(acao->isEnabled());
      acao->trigger();
      break;
    }
  }
}

}  // namespace

TEST_P(Paste, FollowsTheKind) {
  const CasoColar& c = GetParam();
  Preparar(c.tratamento, QString::fromUtf8(c.inicial), c.inicio, c.selecao);
  DefinirAreaTransferencia(QString::fromUtf8(c.colado));
  Colar(edit, c.via);
  EXPECT_EQ(edit->text(), QString::fromUtf8(c.esperado));
  if (c.falha) EXPECT_EQ(testsupport::ScriptedUi().BoxTexts(), QStringList{kFalhaColar});
  else EXPECT_TRUE(testsupport::ScriptedUi().boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Paste, testing::ValuesIn(kCasos), [](const auto& info) {
  return std::string(NomeTratamento(info.param.tratamento)) + "_" + std::to_string(info.index);
});

TEST_F(EditFixture, PasteIntoFreeTextRespectsMaxLengthAndEmptyClipboardDoesNothing) {
  Preparar(T::Geral, QStringLiteral("abc"), 3);
  edit->setMaxLength(5);
  DefinirAreaTransferencia(QStringLiteral("defgh"));
  Teclar(edit, QStringLiteral("{^V}"));
  EXPECT_EQ(edit->text(), QStringLiteral("abcde"));

  QGuiApplication::clipboard()->setMimeData(new QMimeData);  // no text at all
  Preparar(T::Numero, QStringLiteral("12"));
  Teclar(edit, QStringLiteral("{^V}"));
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
  EXPECT_TRUE(testsupport::ScriptedUi().boxes.empty());
}

TEST_F(EditFixture, ContextMenuEventOffersPasteThroughTheRules) {
  Preparar(T::Numero, QStringLiteral("3"));
  DefinirAreaTransferencia(QStringLiteral("1.500"));
  QContextMenuEvent evento(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(edit, &evento);
  QMenu* menu = nullptr;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
  for (QAction* a : menu->actions())
    if (a->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste")) a->trigger();
  menu->close();
  EXPECT_EQ(edit->text(), QStringLiteral("1500"));
}

TEST_F(EditFixture, CopyAndCutFollowTheKind) {
  // Ctrl+C copies the selection: the month of a date.
  Preparar(T::Data, QStringLiteral("25/12/2024"), 3, 2);
  Teclar(edit, QStringLiteral("{^C}"));
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("12"));
  EXPECT_EQ(edit->text(), QStringLiteral("25/12/2024"));

  // Ctrl+X in free text cuts only the selection.
  Preparar(T::Geral, QStringLiteral("abcdef"), 1, 2);
  Teclar(edit, QStringLiteral("{^X}"));
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("bc"));
  EXPECT_EQ(edit->text(), QStringLiteral("adef"));
  EXPECT_EQ(edit->SelStart(), 1);

  // In every other kind Ctrl+X takes the whole text and clears the control to its default.
  Preparar(T::Numero, QStringLiteral("123"), 1, 1);
  Teclar(edit, QStringLiteral("{^X}"));
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("123"));
  EXPECT_EQ(edit->text(), QStringLiteral("0"));

  Preparar(T::Data, QStringLiteral("25/12/2024"), 0, 2);
  Teclar(edit, QStringLiteral("{^X}"));
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("25/12/2024"));
  EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));
}

TEST_F(EditFixture, PasswordTextNeverReachesTheClipboard) {
  Preparar(T::Geral, QStringLiteral("segredo"), 0, 7);
  edit->setEchoMode(QLineEdit::Password);
  DefinirAreaTransferencia(QStringLiteral("antes"));
  Teclar(edit, QStringLiteral("{^C}{^X}{+DEL}"));
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("antes"));
  EXPECT_EQ(edit->text(), QStringLiteral("segredo"));
}
