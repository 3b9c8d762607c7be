// The save dialog of the production ui service, driven as the user drives it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/FileDialog.h"
#include "support/ScriptedUi.h"

using testsupport::ScriptedUi;

namespace {

// Types the name into the dialog's name field and presses Enter, as the user does.
void Escolher(QFileDialog& dialogo, const QString& nome) {
  auto* campo = dialogo.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(campo, nullptr);
  campo->setText(nome);
  QTest::keyClick(campo, Qt::Key_Return);
}

ui::FileDialogRequest PedidoExportacao() {
  ui::FileDialogRequest pedido;
  pedido.filter = QStringLiteral("Arquivos Ini (*.ini)");
  pedido.defaultExtension = QStringLiteral("ini");
  pedido.confirmOverwrite = true;
  pedido.pathMustExist = true;
  return pedido;
}

}  // namespace

TEST(SaveFileDialog, RefusesANameInAFolderThatDoesNotExist) {
  QTemporaryDir pasta;
  ui::TSaveFileDialog dialogo(nullptr, PedidoExportacao());
  dialogo.setDirectory(pasta.path());
  dialogo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo));

  const QString semPasta = pasta.filePath(QStringLiteral("nao-existe/regra.ini"));
  ASSERT_NO_FATAL_FAILURE(Escolher(dialogo, semPasta));
  EXPECT_TRUE(dialogo.isVisible());
  EXPECT_EQ(dialogo.result(), QDialog::Rejected);
  ASSERT_EQ(ScriptedUi().boxes.size(), 1u);
  EXPECT_TRUE(ScriptedUi().boxes[0].text.startsWith(QDir::toNativeSeparators(semPasta)));
  EXPECT_TRUE(ScriptedUi().boxes[0].text.contains(QStringLiteral("A pasta não existe.")));
  EXPECT_EQ(ScriptedUi().boxes[0].icon, ui::TMsgDlgType::mtWarning);

  // In an existing folder the name is taken, with the default extension added.
  ASSERT_NO_FATAL_FAILURE(Escolher(dialogo, QStringLiteral("regra")));
  EXPECT_EQ(dialogo.result(), QDialog::Accepted);
  EXPECT_EQ(dialogo.selectedFiles(), QStringList{pasta.filePath(QStringLiteral("regra.ini"))});
  EXPECT_EQ(ScriptedUi().boxes.size(), 1u);
}

TEST(OpenFileDialog, ListsFilesWhoseNamesBeginWithADot) {
  // An export whose base began with "." is a pair of such files, and the folder may hold nothing else.
  QTemporaryDir pasta;
  for (const char* nome : {".regra_RegraCab.ini", ".regra_RegraParam.ini"}) {
    QFile f(pasta.filePath(QString::fromLatin1(nome)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ui::FileDialogRequest pedido;
  pedido.filter = QStringLiteral("Extensão.ini (*.ini)");
  ui::TOpenFileDialog dialogo(nullptr, pedido);
  dialogo.setDirectory(pasta.path());
  dialogo.show();
  auto* lista = dialogo.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(lista, nullptr);
  EXPECT_TRUE(testsupport::WaitFor([&] { return lista->model()->rowCount(lista->rootIndex()) == 2; }));

  ASSERT_NO_FATAL_FAILURE(
      Escolher(static_cast<QFileDialog&>(dialogo), QStringLiteral(".regra_RegraCab.ini")));
  EXPECT_EQ(dialogo.result(), QDialog::Accepted);
  EXPECT_EQ(dialogo.selectedFiles(), QStringList{pasta.filePath(QStringLiteral(".regra_RegraCab.ini"))});
}
