// Start-up of the real program (the zorv-regras executable of this build) on a private X server,
// watched from outside through the X server's own notice that a window was mapped.
//
// startup_ratio: from the start of the process until the connection chooser is on the screen,
// against the bare Qt program of bare_dialog.cpp until its one dialog is on the screen. The two
// are started in turns, and each pair gives a ratio: the median of those ratios, as a pair meets
// about the same load of the shared machine. Target: at most 1.3. Also printed: the medians
// startup_ms and bare_startup_ms.
//
// editor_open_ms: from the key press that confirms the chooser (Alt+C, "&Confirmar") until the
// rule editor is on the screen, on the embedded demo database (db/firebird/schema.sql and
// demo-data.sql); median of runs.
//
// The program looks for its catalogue beside its executable, so both executables are copied byte
// for byte into a temporary folder, as the end-to-end test does.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchRegistry.h"
#include "support/EditorStartup.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateXServer.h"
#include "support/SqlScript.h"

namespace {

constexpr int kStartRuns = 15;
constexpr int kEditorRuns = 9;
constexpr int kTimeoutMs = 30000;

const QString kChooser = QStringLiteral("Configurar Conexão");
const QString kEditor = QStringLiteral("Cadastro Regras de Formulários");
const QString kBare = QStringLiteral("Bare dialog");

// A client of the X server that sees every top-level window being mapped and types keys through
// the XTEST extension.
class XWatch {
 public:
  explicit XWatch(const QString& display) {
    c_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c_)) throw std::runtime_error("cannot connect to " + display.toStdString());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = Atom("_NET_WM_NAME");
    utf8_ = Atom("UTF8_STRING");
    xcb_flush(c_);
  }
  ~XWatch() { xcb_disconnect(c_); }
  XWatch(const XWatch&) = delete;
  XWatch& operator=(const XWatch&) = delete;

  // Waits until a window titled `title` is mapped; answers it, with the clock's reading when the
  // server's notice arrived in `atMs`. Throws on timeout.
  xcb_window_t WaitMapped(const QString& title, const QElapsedTimer& clock, qint64* atMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kTimeoutMs) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
        const qint64 at = clock.elapsed();
        xcb_window_t mapped = 0;
        if ((ev->response_type & ~0x80) == XCB_MAP_NOTIFY) mapped = reinterpret_cast<xcb_map_notify_event_t*>(ev)->window;
        std::free(ev);
        if (mapped && Title(mapped) == title) {
          if (atMs) *atMs = at;
          return mapped;
        }
      }
      if (xcb_connection_has_error(c_)) throw std::runtime_error("the X connection broke");
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    throw std::runtime_error("no window " + title.toStdString() + " was shown");
  }

  // Gives the keyboard to `window` (no window manager runs) and lets the program take it.
  void Focus(xcb_window_t window) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(c_);
    QThread::msleep(400);
  }

  // Alt + the key of `letter`, pressed and released.
  void AltKey(char letter) {
    const xcb_keycode_t alt = Keycode(0xffe9);  // Alt_L
    const xcb_keycode_t key = Keycode(static_cast<uint32_t>(letter));
    for (auto [type, code] : {std::pair{XCB_KEY_PRESS, alt}, {XCB_KEY_PRESS, key}, {XCB_KEY_RELEASE, key},
                              {XCB_KEY_RELEASE, alt}})
      xcb_test_fake_input(c_, static_cast<uint8_t>(type), code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
  }

  QString Title(xcb_window_t window) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, netWmName_, utf8_, 0, 256), nullptr);
    QString title;
    if (r) title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return title;
  }

  xcb_keycode_t Keycode(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t found = 0;
    if (r) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
      for (int i = 0; i < count * r->keysyms_per_keycode && !found; ++i)
        if (syms[i] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i / r->keysyms_per_keycode);
      std::free(r);
    }
    if (!found) throw std::runtime_error("no key types keysym " + std::to_string(keysym));
    return found;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t netWmName_ = 0;
  xcb_atom_t utf8_ = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The demo database, its catalogue and copies of both executables in one temporary folder.
class Stage {
 public:
  Stage() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    testsupport::EnsureFirebirdLockFolder();
    db_ = std::make_unique<testsupport::EmbeddedDatabase>(
        testsupport::SplitSqlScript(testsupport::ReadSourceFile(QStringLiteral("db/firebird/demo-data.sql"))));
    testsupport::WriteCatalogue(dir_.path(), QStringLiteral("Demonstração"), db_->Path());
    // The embedded engine opens a database in one process at a time.
    db_->Connection().Close();
    program = Copy(QStringLiteral(ZORV_REGRAS_EXE));
    bare = Copy(QStringLiteral(ZORV_BARE_EXE));
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), x_.Display());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.remove(QStringLiteral("QT_SCALE_FACTOR"));
    watch = std::make_unique<XWatch>(x_.Display());
  }

  // Starts `exe` and answers the milliseconds until a window titled `title` was mapped.
  double Start(QProcess& process, const QString& exe, const QString& title, xcb_window_t* window = nullptr) {
    process.setProcessEnvironment(env_);
    process.setWorkingDirectory(QDir::tempPath());
    process.setProgram(exe);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10000)) throw std::runtime_error("cannot start " + exe.toStdString());
    qint64 at = 0;
    const xcb_window_t w = watch->WaitMapped(title, clock, &at);
    if (window) *window = w;
    return static_cast<double>(at);
  }

  // Ends the program with the accelerator of its window's closing button.
  void End(QProcess& process, xcb_window_t window, char letter) {
    watch->Focus(window);
    watch->AltKey(letter);
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(5000);
      throw std::runtime_error("the program did not end by its closing button");
    }
  }

  QString program;
  QString bare;
  std::unique_ptr<XWatch> watch;

 private:
  QString Copy(const QString& exe) {
    const QString to = dir_.filePath(QFileInfo(exe).fileName());
    if (!QFile::copy(exe, to)) throw std::runtime_error("cannot copy " + exe.toStdString());
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
    return to;
  }

  QTemporaryDir dir_;
  std::unique_ptr<testsupport::EmbeddedDatabase> db_;
  testsupport::PrivateXServer x_;
  QProcessEnvironment env_;
};

}  // namespace

ZORV_BENCH(startup) {
  Stage stage;
  std::vector<double> program;
  std::vector<double> bare;
  for (int i = 0; i < kStartRuns; ++i) {
    {
      QProcess p;
      bare.push_back(stage.Start(p, stage.bare, kBare));
      p.kill();
      p.waitForFinished(5000);
    }
    {
      QProcess p;
      xcb_window_t chooser = 0;
      program.push_back(stage.Start(p, stage.program, kChooser, &chooser));
      stage.End(p, chooser, 's');  // "&Sair"
    }
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < program.size(); ++i) ratios.push_back(program[i] / bare[i]);
  report("startup_ms", Median(program));
  report("bare_startup_ms", Median(bare));
  report("startup_ratio", Median(ratios));
}

ZORV_BENCH(editor_open) {
  Stage stage;
  std::vector<double> open;
  for (int i = 0; i < kEditorRuns; ++i) {
    QProcess p;
    xcb_window_t chooser = 0;
    stage.Start(p, stage.program, kChooser, &chooser);
    stage.watch->Focus(chooser);
    QElapsedTimer clock;
    clock.start();
    stage.watch->AltKey('c');  // "&Confirmar"
    qint64 at = 0;
    const xcb_window_t editor = stage.watch->WaitMapped(kEditor, clock, &at);
    open.push_back(static_cast<double>(at));
    stage.End(p, editor, 'f');  // "&Fechar"
  }
  report("editor_open_ms", Median(open));
}
