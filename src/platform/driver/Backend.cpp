/*
 * Keeps a cursor's result state in step with the back end's virtual steps, and prepares what those
 * steps take. The constructor rewrites named parameters to '?' once, and each run then looks up
 * its values by the remembered names. A run begins by abandoning the previous result. When a back
 * end step raises during a run, a fetch or a close, the state flags are cleared before the back
 * end is told to abandon, and the exception goes on to the caller.
 */
#include "platform/driver/Backend.h"

#include "platform/sysutils/Exception.h"

namespace driver {

BackendCursor::BackendCursor(const QString& sql, SqlLanguage language) : text_(ToPositional(sql, language)) {}
BackendCursor::~BackendCursor() = default;
BackendConnection::~BackendConnection() = default;

void BackendCursor::Open(const TParams& params, bool infoOnly) {
  Abandon();
  if (infoOnly) {
    DoDescribe();
    return;
  }
  // Resolved outside the try: a missing value raises before the back end has started anything,
  // though the previous result is already gone.
  const std::vector<const TParam*> values = ResolveParams(text_.names, params);
  try {
    const Started started = DoOpen(values);
    hasResult_ = true;
    inExplicit_ = started.explicitTransaction;
    eof_ = !started.row;
    // With no rows the result is finished at once, yet hasResult_ stays true, so the caller sees
    // an open result at its end.
    if (eof_) DoFinish();
  } catch (...) {
    EndResult();
    DoAbandon(true);
    throw;
  }
}

int BackendCursor::Execute(const TParams& params, bool countRows) {
  Abandon();
  const std::vector<const TParam*> values = ResolveParams(text_.names, params);
  try {
    return DoExecute(values, countRows);
  } catch (...) {
    DoAbandon(true);
    throw;
  }
}

void BackendCursor::Close() {
  if (!hasResult_) return;
  // The flags go first, so a failing commit leaves no open result behind. After Next has reached
  // the end, DoFinish runs here a second time, and a back end has to accept that.
  EndResult();
  try {
    DoFinish();
  } catch (...) {
    DoAbandon(true);
    throw;
  }
}

void BackendCursor::Abandon() noexcept {
  EndResult();
  // Called even when no result is open, so DoAbandon must cope with nothing held.
  DoAbandon(false);
}

TStatementInfo BackendCursor::Describe() {
  try {
    return DoDescribe();
  } catch (...) {
    // A failed prepare takes nothing of an open result with it; without one there is nothing held.
    if (!hasResult_) DoAbandon(true);
    throw;
  }
}

void BackendCursor::Next() {
  if (!hasResult_ || eof_) return;
  try {
    if (DoFetch()) return;
    eof_ = true;
    DoFinish();
  } catch (...) {
    EndResult();
    DoAbandon(true);
    throw;
  }
}

void BackendCursor::ReadText(int index, QString& out) const { out = AsString(index); }

namespace {
// The value of "name=value" when the line carries that name, else a null string.
QString LineValue(const QString& line, const QString& name) {
  const int eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return QString();
  if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0) return QString();
  // Only the first '=' splits the line: "Key=a=b" gives "a=b". Callers take null as no match, so
  // "Key=" must give an empty, non-null text.
  QString v = line.mid(eq + 1);
  return v.isNull() ? QString(QLatin1String("")) : v;
}
}  // namespace

bool ConnectionSettings::Has(const QString& name) const {
  for (const QString& line : lines_)
    if (!LineValue(line, name).isNull()) return true;
  return false;
}

QString ConnectionSettings::Value(const QString& name, const QString& fallback) const {
  for (const QString& line : lines_) {
    QString v = LineValue(line, name);
    // The first matching line wins, even with an empty value; the fallback serves only absent
    // names.
    if (!v.isNull()) return v;
  }
  return fallback;
}

bool ConnectionSettings::Flag(const QString& name, bool fallback) const {
  const QString v = Value(name).trimmed();
  if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  return fallback;
}

int ConnectionSettings::TimeoutSeconds() const {
  bool ok = false;
  const int seconds = Value(QStringLiteral("Connection Timeout")).trimmed().toInt(&ok);
  return ok && seconds > 0 ? seconds : 15;
}

PositionalText ToPositional(const QString& sql, SqlLanguage language) {
  PositionalText out;
  const std::vector<ParamRef> refs = FindParams(sql, language);
  out.text.reserve(sql.size());
  int from = 0;
  for (const ParamRef& ref : refs) {
    // In "a = :x and b = :y" the first mark has position 4 and length 2, so "a = " is copied, '?'
    // added, and copying resumes at 6. A repeated name is listed once per mark.
    out.text += QStringView(sql).mid(from, ref.position - from);
    out.text += QLatin1Char('?');
    out.names.push_back(ref.name);
    from = ref.position + ref.length;
  }
  out.text += QStringView(sql).mid(from);
  return out;
}

std::vector<const TParam*> ResolveParams(const std::vector<QString>& names, const TParams& params) {
  std::vector<const TParam*> out;
  out.reserve(names.size());
  for (const QString& name : names) {
    const TParam* p = params.FindParam(name);
    if (p == nullptr || !p->Bound())
      throw sysutils::EDatabaseError(QStringLiteral("Nenhum valor para o parâmetro '%1'").arg(name));
    // The pointers refer into params, which must stay unchanged while they are used.
    out.push_back(p);
  }
  return out;
}

QString WithoutSecret(QString text, const QString& secret) {
  // A password of one to three characters is left alone: finding it inside a message is a
  // coincidence, not a leak, and masking it would garble the message.
  if (secret.size() >= 4) text.replace(secret, QStringLiteral("****"));
  return text;
}

}  // namespace driver
