#pragma once
// The crash box: "An error occurred in the application." with the error, where its report was
// written, and the buttons "send bug report", "show bug report", "continue application",
// "restart application" and "close application". Sending and showing come back to the box; only
// continue, restart and close end it, and only when the user presses them.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QPushButton;

namespace crash {

// Results of the box (as TModalResult values, so that the ui service can answer them).
enum TCrashChoice : int {
  crContinue = 5,  // mrIgnore
  crRestart = 4,   // mrRetry
  crClose = 3,     // mrAbort
};

struct TCrashBoxContent {
  QString title;           // the application's name
  QString errorText;       // class and message
  QString reportPath;      // where the report is (or was meant to be)
  bool reportWritten = false;
  bool repeated = false;   // the same error was reported earlier in this run
  bool inDataFolder = false;
  QString writeError;
  QString reportText;
  bool canContinue = true;  // false after a fatal signal or when main has ended
  QString programName;
  // The screenshot to send (taken when first needed).
  std::function<QByteArray()> screenshot;
  // Starts the program again; answers false with the reason.
  std::function<bool(QString*)> restart;
};

class TCrashDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TCrashDialog(TCrashBoxContent content, QWidget* parent = nullptr);
  ~TCrashDialog() override;

  // Another error happened while the box is open: it is listed in the box.
  void AddLaterError(const QString& text);
  bool Sending() const { return sending_; }
  QString StatusText() const;

 protected:
  void reject() override;  // Escape and the close box do nothing: the user chooses.

 private:
  void SendClicked();
  void ShowClicked();
  void RestartClicked();
  void SendFinished(bool ok, const QString& error, const QString& address);
  void SendProgress(qint64 sent, qint64 total);
  void StopSending();
  QString MessageText() const;

  TCrashBoxContent content_;
  QStringList laterErrors_;
  QLabel* message_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* send_ = nullptr;
  std::thread worker_;
  std::atomic<bool> abort_{false};
  bool sending_ = false;
};

// The report in a read-only window, shown modally through the ui service.
void ShowReportText(const QString& title, const QString& text, QWidget* parent);

}  // namespace crash
