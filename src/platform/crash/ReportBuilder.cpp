#include "platform/crash/ReportBuilder.h"

#include "platform/crash/ReportFile.h"
#include "platform/crash/Secrets.h"
#include "platform/crash/SystemInfo.h"

namespace crash {

namespace {

std::string Indented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += "  " + text.substr(start, end - start) + '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string BuildReport(const TReportContent& c, void (*progress)()) {
  const auto advance = [progress] {
    if (progress) progress();
  };
  std::string r;
  r += std::string(kReportBegin) + '\n';
  r += "Data e hora: " + NowText() + '\n';
  r += ProcessLine(c.pid, c.tid);
  r += VersionsText(c.programName, c.programVersion);
  advance();
  r += '\n';
  r += "-- Erro --\n";
  r += "Tipo: " + c.kind + '\n';
  r += "Classe: " + c.className + '\n';
  r += "Mensagem:\n" + Indented(c.message.empty() ? std::string("(vazia)") : c.message);
  if (!c.place.empty()) r += "Local: " + c.place + '\n';
  if (!c.context.empty()) r += "Tratado em: " + c.context + '\n';
  if (!c.extra.empty()) r += c.extra + (c.extra.back() == '\n' ? "" : "\n");
  if (!c.throwStack.empty()) {
    r += "\n-- Pilha onde a exceção foi lançada --\n";
    r += c.throwStack;
  }
  if (!c.machineState.empty()) {
    r += '\n';
    r += c.machineState;
  }
  r += "\n-- Threads (" + std::to_string(c.threads.size()) + ") --\n";
  for (const auto& t : c.threads) {
    r += "Thread " + std::to_string(t.tid) + " \"" + t.name + "\" estado " + std::string(1, t.state);
    if (t.failing) r += " [thread do erro]";
    r += '\n';
    if (!t.stack.empty()) r += t.stack;
    else r += "  (pilha indisponível" + (t.note.empty() ? std::string() : ": " + t.note) + ")\n";
  }
  r += "\n-- Módulos carregados --\n";
  r += LoadedModulesText();
  advance();
  r += "\n-- Processos em execução --\n";
  r += RunningProcessesText();
  advance();
  r += "\n-- Hardware --\n";
  r += HardwareText();
  advance();
  r += std::string(kReportEnd) + '\n';
  ScrubText(r);
  return r;
}

}  // namespace crash
