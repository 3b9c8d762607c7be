// The rule browser opened from the editor, driven with real keys and clicks: the filter narrows the
// rows as each character is typed, a click on a column title orders them, Enter and Down move the
// focus, and the highlighted row is the one picked.
#include <QHeaderView>

#include "EditorTest.h"
#include "rules/ConsultaRegraFormulario.h"

namespace editortest {
namespace {

using rules::TFormConsultaRegraFormulario;

class EditorConsulta : public EditorTest {
 protected:
  // Rules stored in an order of their own: codes 100, 2 and 10 sort differently as text.
  QStringList Extra() const override {
    return {InsertRegra(100, QStringLiteral("frmPedido"), QStringLiteral("Ação de crédito")),
            InsertRegra(2, QStringLiteral("frmCliente"), QStringLiteral("CPF obrigatório")),
            InsertRegra(10, QStringLiteral("FRMPEDIDO"), QStringLiteral("Limite de desconto")),
            InsertRegra(7, QStringLiteral("frmNota"), QStringLiteral("Emissão"))};
  }

  // Opens the browser through BitBtnConsulta and runs `passos` on it while it is shown; the
  // browser is then left with "&Visualizar" (or however `passos` ended it).
  int Consultar(const std::function<void(TFormConsultaRegraFormulario&)>& passos) {
    ScriptedUi().modalHandlers.push_back([&](QDialog* d) {
      auto* consulta = qobject_cast<TFormConsultaRegraFormulario*>(d);
      if (!consulta) {
        ADD_FAILURE() << "not the browser";
        return int(ui::mrCancel);
      }
      passos(*consulta);
      if (consulta->isVisible())
        QTest::mouseClick(consulta->findChild<QPushButton*>(QStringLiteral("BitBtnVerPedido")), Qt::LeftButton);
      codigo_ = consulta->CodRegraSelecionada;
      return int(ui::mrNone);
    });
    Clicar("BitBtnConsulta");
    EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
    ScriptedUi().dialogs.clear();
    return codigo_;
  }

  // The codes shown by the grid, top to bottom, and the one of the highlighted row.
  static QStringList Codigos(TFormConsultaRegraFormulario& c) {
    QStringList codigos;
    QAbstractItemModel* m = c.DBGridConsulta()->model();
    for (int r = 0; r < m->rowCount(); ++r) codigos << m->index(r, 0).data().toString();
    return codigos;
  }
  static QString Destacado(TFormConsultaRegraFormulario& c) {
    const QModelIndexList linhas = c.DBGridConsulta()->selectionModel()->selectedRows();
    return linhas.size() == 1 ? linhas[0].data().toString() : QString();
  }
  static void ClicarTitulo(TFormConsultaRegraFormulario& c, int coluna) {
    QHeaderView* titulos = c.DBGridConsulta()->horizontalHeader();
    QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                      QPoint(titulos->sectionViewportPosition(coluna) + 8, titulos->height() / 2));
  }

  int codigo_ = -1;
};

TEST_F(EditorConsulta, CadaLetraDigitadaFiltraEOEscolhidoEOMostrado) {
  const int codigo = Consultar([this](TFormConsultaRegraFormulario& c) {
    EXPECT_EQ(c.size(), QSize(698, 244));
    // The user starts in the filter field, above every row in the database's order.
    ASSERT_TRUE(testsupport::WaitFor([&] { return c.EditFiltro()->hasFocus(); }));
    EXPECT_EQ(Codigos(c), (QStringList{"100", "2", "10", "7"}));
    EXPECT_EQ(Destacado(c), QStringLiteral("100"));

    // A rule stored after the list was read is not in it: typing does not read the list again.
    Start().Exec(InsertRegra(5, QStringLiteral("frmPedido"), QStringLiteral("Nova")));
    const QString palavra = QStringLiteral("PEDIDO");
    QStringList vistos;
    for (int i = 0; i < palavra.size(); ++i) {
      Digitar(c.EditFiltro(), palavra.mid(i, 1));
      vistos << Codigos(c).join(QLatin1Char(','));
    }
    // "p" is in "CPF" too; "pe" only in the programs "frmPedido".
    EXPECT_EQ(vistos, (QStringList{"100,2,10", "100,10", "100,10", "100,10", "100,10", "100,10"}));
    // Accents and letter case do not count.
    c.EditFiltro()->selectAll();
    Digitar(c.EditFiltro(), QStringLiteral("acao"));
    EXPECT_EQ(Codigos(c), QStringList{"100"});
    c.EditFiltro()->selectAll();
    Digitar(c.EditFiltro(), QStringLiteral("DESCONTO"));
    EXPECT_EQ(Codigos(c), QStringList{"10"});
    EXPECT_EQ(Destacado(c), QStringLiteral("10"));
  });
  EXPECT_EQ(codigo, 10);
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Limite de desconto"));
  EXPECT_EQ(EstadoTela(), kCarregada);
}

TEST_F(EditorConsulta, SemLinhaNenhumaVisualizarDevolveZero) {
  const int codigo = Consultar([](TFormConsultaRegraFormulario& c) {
    Digitar(c.EditFiltro(), QStringLiteral("zzz"));
    EXPECT_TRUE(Codigos(c).isEmpty());
    EXPECT_EQ(Destacado(c), QString());
  });
  EXPECT_EQ(codigo, 0);
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
  EXPECT_EQ(EstadoTela(), kVazio);
}

TEST_F(EditorConsulta, TituloOrdenaOSegundoCliqueInverteEODuploCliquePegaALinha) {
  const int codigo = Consultar([](TFormConsultaRegraFormulario& c) {
    ClicarTitulo(c, 0);
    // Codes as numbers.
    EXPECT_EQ(Codigos(c), (QStringList{"2", "7", "10", "100"}));
    ClicarTitulo(c, 0);
    EXPECT_EQ(Codigos(c), (QStringList{"100", "10", "7", "2"}));
    // Another column starts ascending; equal programs (letter case aside) keep the database's order.
    ClicarTitulo(c, 1);
    EXPECT_EQ(Codigos(c), (QStringList{"2", "7", "100", "10"}));
    EXPECT_EQ(c.DBGridConsulta()->SortMarkColumn(), 1);
    EXPECT_TRUE(c.DBGridConsulta()->SortMarkAscending());
    // The filter keeps the order.
    Digitar(c.EditFiltro(), QStringLiteral("pedido"));
    EXPECT_EQ(Codigos(c), (QStringList{"100", "10"}));
    ClicarTitulo(c, 1);
    EXPECT_EQ(Codigos(c), (QStringList{"100", "10"}));
    ClicarTitulo(c, 0);
    EXPECT_EQ(Codigos(c), (QStringList{"10", "100"}));

    // A double click picks the row clicked, wherever the order put it.
    const QRect r = c.DBGridConsulta()->visualRect(c.DBGridConsulta()->model()->index(1, 1));
    QTest::mouseDClick(c.DBGridConsulta()->viewport(), Qt::LeftButton, {}, r.center());
  });
  EXPECT_EQ(codigo, 100);
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Ação de crédito"));
}

TEST_F(EditorConsulta, EnterEBaixoLevamDoFiltroAsLinhas) {
  const int codigo = Consultar([](TFormConsultaRegraFormulario& c) {
    dataset::TDBGrid* grade = c.DBGridConsulta();
    ASSERT_TRUE(testsupport::WaitFor([&] { return c.EditFiltro()->hasFocus(); }));
    Digitar(c.EditFiltro(), QStringLiteral("frm"));
    // Enter moves on as Tab does, and types nothing.
    Enter(c.EditFiltro());
    EXPECT_TRUE(grade->hasFocus());
    EXPECT_EQ(c.EditFiltro()->text(), QStringLiteral("frm"));
    Focar(c.EditFiltro());
    QTest::keyClick(c.EditFiltro(), Qt::Key_Down);
    EXPECT_TRUE(grade->hasFocus());
    EXPECT_EQ(c.EditFiltro()->text(), QStringLiteral("frm"));
    // In the grid, Down goes to the next row; Enter moves on to "&Visualizar".
    QTest::keyClick(grade, Qt::Key_Down);
    EXPECT_EQ(Destacado(c), QStringLiteral("2"));
    Enter(grade);
    EXPECT_TRUE(c.findChild<QPushButton*>(QStringLiteral("BitBtnVerPedido"))->hasFocus());
  });
  EXPECT_EQ(codigo, 2);
}

}  // namespace
}  // namespace editortest
