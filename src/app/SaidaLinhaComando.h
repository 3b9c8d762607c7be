#pragma once
// What the modes without windows share: text on the standard streams, CSV fields, progress of
// long runs, start-up's message boxes as text, and a lost connection answered without the dialog.
#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <functional>

#include "platform/ui/Ui.h"

namespace app {

void Escrever(FILE* saida, const QString& texto);
void EscreverLinha(FILE* saida, const QString& texto);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
QString CampoCsv(const QString& campo);

// "<what>: n de m" on standard error once a run takes longer than a second, at most once a second.
class TProgresso {
 public:
  explicit TProgresso(QString oQue);
  void Passo(int feitas, int total);
  void Fim();

 private:
  QString oQue_;
  QElapsedTimer relogio_;
  qint64 ultimo_ = 0;
  bool terminal_;
  bool mostrado_ = false;
};

// Message boxes as text on standard error: no window is ever opened.
class TUiTexto final : public ui::IUiService {
 public:
  int MessageBox(const ui::MessageRequest& r) override;
  int ExecModal(QDialog*) override;
  QString SaveFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
  QString OpenFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
};

// While it lives, a lost connection is answered on standard error ("Conexão perdida; nova
// tentativa em N s"), retried after that wait up to `tentativas` times (1 s, 2 s, 4 s, ...), and
// then given up, which ends the run.
class TReconexaoTexto {
 public:
  explicit TReconexaoTexto(int tentativas);
  ~TReconexaoTexto();
  TReconexaoTexto(const TReconexaoTexto&) = delete;
  TReconexaoTexto& operator=(const TReconexaoTexto&) = delete;
  bool Desistiu() const { return desistiu_; }

 private:
  int tentativas_;
  int feitas_ = 0;
  bool desistiu_ = false;
};

// The start and the end that every mode without windows shares: start-up's messages as text on
// standard error, the program's unit start-up (the connection slots, no connection chosen, the
// password key), then `trabalho`, then the end of the slots. An error that escapes `trabalho` is
// told after `prefixo` ("Erro: <mensagem>") and the answer is 2.
int ExecutarSemJanela(const QString& prefixo, const std::function<int()>& trabalho);

}  // namespace app
