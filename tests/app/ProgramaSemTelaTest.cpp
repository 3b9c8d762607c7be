// The two programs' command lines as people meet them: the built executables, each copied into a
// folder of its own, run without any display (no DISPLAY, no WAYLAND_DISPLAY, QT_QPA_PLATFORM
// unset) and with Qt's plug-in loader talking, so that a display plug-in loaded by a mode that
// needs none shows on standard error. Help and version end with 0, usage errors with 2 and the
// usage on standard error, and the window mode without a display says so in one line and ends
// with 1: no abort, no crash report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <string>

namespace {

enum class Programa { Regras, Catalogo };

struct Saida {
  bool normal = false;  // ended by itself, not by a signal
  int codigo = -1;
  QString out;
  QString err;
};

// One run of a program in a folder of its own, started from another folder.
class Programas {
 public:
  Programas() {
    EXPECT_TRUE(QFile::copy(QStringLiteral(ZORV_REGRAS_EXE), Caminho(Programa::Regras)));
    EXPECT_TRUE(QFile::copy(QStringLiteral(ZORV_CATALOGO_EXE), Caminho(Programa::Catalogo)));
    ambiente_ = QProcessEnvironment::systemEnvironment();
    for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ambiente_.remove(QString::fromLatin1(nome));
    ambiente_.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
  }

  QString Pasta() const { return pasta_.path(); }
  QString Caminho(Programa p) const {
    return pasta_.filePath(p == Programa::Regras ? QStringLiteral("zorv-regras") : QStringLiteral("zorv-catalogo"));
  }
  QProcessEnvironment& Ambiente() { return ambiente_; }

  Saida Executar(Programa p, const QStringList& args) {
    QProcess processo;
    processo.setProcessEnvironment(ambiente_);
    processo.setWorkingDirectory(QDir::tempPath());
    processo.start(Caminho(p), args);
    processo.closeWriteChannel();
    Saida s;
    if (!processo.waitForFinished(60000)) {
      processo.kill();
      processo.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    s.normal = processo.exitStatus() == QProcess::NormalExit;
    s.codigo = processo.exitCode();
    s.out = QString::fromUtf8(processo.readAllStandardOutput());
    s.err = QString::fromUtf8(processo.readAllStandardError());
    return s;
  }

 private:
  QTemporaryDir pasta_;
  QProcessEnvironment ambiente_;
};

struct Caso {
  const char* nome;
  Programa programa;
  QStringList args;
  int codigo;
  QString out;      // exact standard output; "Uso:" stands for any text that begins with the usage
  QString err;      // exact standard error, with the same stand-in
};

const QString kUso = QStringLiteral("Uso:");

// "Uso:" in the expectation stands for the usage text; the text before it must match exactly.
void EsperarTexto(const QString& visto, const QString& esperado, const char* canal) {
  if (esperado.endsWith(kUso)) {
    EXPECT_TRUE(visto.startsWith(esperado)) << canal << ": " << visto.toStdString();
    EXPECT_TRUE(visto.contains(QStringLiteral("--help | --version"))) << canal << ": " << visto.toStdString();
  } else {
    EXPECT_EQ(visto, esperado) << canal;
  }
}

class SemTela : public testing::TestWithParam<Caso> {
 protected:
  Programas programas_;
};

TEST_P(SemTela, EndsAsALinuxProgramDoes) {
  const Caso& c = GetParam();
  const Saida s = programas_.Executar(c.programa, c.args);
  ASSERT_TRUE(s.normal) << "ended by a signal; standard error: " << s.err.toStdString();
  EXPECT_EQ(s.codigo, c.codigo) << s.err.toStdString();
  EsperarTexto(s.out, c.out, "stdout");
  EsperarTexto(s.err, c.err, "stderr");
  EXPECT_FALSE(QFile::exists(programas_.Pasta() + QStringLiteral("/bugreport.txt")));
}

QStringList A(std::initializer_list<const char*> args) {
  QStringList l;
  for (const char* a : args) l << QString::fromUtf8(a);
  return l;
}
QString Q(const char* s) { return QString::fromUtf8(s); }

const QString kVersao = QStringLiteral(ZORV_VERSION);

INSTANTIATE_TEST_SUITE_P(
    Casos, SemTela,
    testing::Values(
        Caso{"RegrasHelp", Programa::Regras, A({"--help"}), 0, kUso, Q("")},
        Caso{"RegrasShortHelpAfterAMode", Programa::Regras, A({"--verificar", "X", "-h"}), 0, kUso, Q("")},
        Caso{"RegrasVersion", Programa::Regras, A({"--version"}), 0, Q("zorv-regras ") + kVersao + Q("\n"), Q("")},
        Caso{"RegrasUnknownOption", Programa::Regras, A({"--exportar-tudo"}), 2, Q(""),
             Q("zorv-regras: Opção desconhecida: --exportar-tudo\n\n") + kUso},
        Caso{"RegrasQtOption", Programa::Regras, A({"-platform", "offscreen"}), 2, Q(""),
             Q("zorv-regras: Opção desconhecida: -platform\n\n") + kUso},
        Caso{"RegrasArgument", Programa::Regras, A({"Zorv2003.mdb"}), 2, Q(""),
             Q("zorv-regras: Argumento inesperado: Zorv2003.mdb\n\n") + kUso},
        Caso{"RegrasMissingValue", Programa::Regras, A({"--verificar"}), 2, Q(""),
             Q("zorv-regras: Falta o valor de --verificar.\n\n") + kUso},
        Caso{"RegrasOptionWithoutItsMode", Programa::Regras, A({"--formato", "csv"}), 2, Q(""),
             Q("zorv-regras: A opção --formato só vale com --verificar, --comparar ou --importar.\n\n") + kUso},
        Caso{"RegrasWindowWithoutDisplay", Programa::Regras, {}, 1, Q(""),
             Q("zorv-regras: não há tela gráfica (a variável DISPLAY não está definida) para abrir o editor de "
               "regras.\n")},
        Caso{"CatalogoHelp", Programa::Catalogo, A({"--help"}), 0, kUso, Q("")},
        Caso{"CatalogoHelpAfterACommand", Programa::Catalogo, A({"listar", "--help"}), 0, kUso, Q("")},
        Caso{"CatalogoVersion", Programa::Catalogo, A({"--version"}), 0, Q("zorv-catalogo ") + kVersao + Q("\n"),
             Q("")},
        Caso{"CatalogoUnknownOption", Programa::Catalogo, A({"--bogus"}), 2, Q(""),
             Q("zorv-catalogo: opção desconhecida: --bogus\n\n") + kUso},
        Caso{"CatalogoUnknownCommand", Programa::Catalogo, A({"apagar"}), 2, Q(""),
             Q("zorv-catalogo: comando desconhecido: apagar\n\n") + kUso},
        Caso{"CatalogoMissingArgument", Programa::Catalogo, A({"listar"}), 2, Q(""),
             Q("zorv-catalogo: listar pede ARQUIVO.mdb.\n\n") + kUso}),
    [](const testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

class JanelaSemTela : public testing::Test {
 protected:
  Programas programas_;
};

// A display that does not answer: the same single line, naming it.
TEST_F(JanelaSemTela, ADisplayThatDoesNotAnswerIsNamed) {
  programas_.Ambiente().insert(QStringLiteral("DISPLAY"), QStringLiteral(":59999"));
  const Saida s = programas_.Executar(Programa::Regras, {});
  ASSERT_TRUE(s.normal) << s.err.toStdString();
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.err, QStringLiteral("zorv-regras: a tela gráfica :59999 não aceitou a conexão; o editor de regras não "
                                  "pode ser aberto.\n"));
  EXPECT_EQ(s.out, QString());
  EXPECT_FALSE(QFile::exists(programas_.Pasta() + QStringLiteral("/bugreport.txt")));
}

// A window system chosen by hand that cannot start: Qt's own complaint, then one line of ours
// instead of its abort, and no crash box or report.
TEST_F(JanelaSemTela, AChosenWindowSystemThatFailsEndsWithoutAnAbort) {
  programas_.Ambiente().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  programas_.Ambiente().remove(QStringLiteral("QT_DEBUG_PLUGINS"));
  const Saida s = programas_.Executar(Programa::Regras, {});
  ASSERT_TRUE(s.normal) << s.err.toStdString();
  EXPECT_EQ(s.codigo, 1);
  const QStringList linhas = s.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(linhas.isEmpty());
  EXPECT_TRUE(linhas.back().startsWith(QStringLiteral("zorv-regras: a janela do editor de regras não pode ser aberta: ")))
      << s.err.toStdString();
  EXPECT_FALSE(QFile::exists(programas_.Pasta() + QStringLiteral("/bugreport.txt")));
}

// Every long option a program's help shows is in both its manual pages, and the pages show no
// long option the program does not take.
QSet<QString> Opcoes(const QString& texto) {
  static const QRegularExpression opcao(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*)"));
  QSet<QString> nomes;
  for (auto it = opcao.globalMatch(texto); it.hasNext();) nomes.insert(it.next().captured(1));
  return nomes;
}

QString PaginaDeManual(const QString& relativo) {
  QFile f(qEnvironmentVariable("ZORV_SOURCE_DIR") + QStringLiteral("/packaging/man/") + relativo);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  // Roff writes a hyphen of an option as "\-" and switches fonts with "\fB", "\fP"...
  static const QRegularExpression fonte(QStringLiteral("\\\\f[BIRP]"));
  return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(fonte);
}

TEST(PaginasDeManual, NameEveryOptionOfTheHelpAndNoOther) {
  Programas programas;
  for (const auto& [programa, pagina] :
       {std::pair{Programa::Regras, QStringLiteral("zorv-regras.1")}, std::pair{Programa::Catalogo, QStringLiteral("zorv-catalogo.1")}}) {
    const Saida ajuda = programas.Executar(programa, {QStringLiteral("--help")});
    const QSet<QString> daAjuda = Opcoes(ajuda.out);
    EXPECT_TRUE(daAjuda.contains(QStringLiteral("--version"))) << ajuda.out.toStdString();
    for (const QString& idioma : {QString(), QStringLiteral("pt_BR/")}) {
      SCOPED_TRACE((idioma + pagina).toStdString());
      const QSet<QString> daPagina = Opcoes(PaginaDeManual(idioma + pagina));
      for (const QString& o : daAjuda) EXPECT_TRUE(daPagina.contains(o)) << "the page lacks " << o.toStdString();
      for (const QString& o : daPagina) EXPECT_TRUE(daAjuda.contains(o)) << "the help lacks " << o.toStdString();
    }
  }
}

}  // namespace
