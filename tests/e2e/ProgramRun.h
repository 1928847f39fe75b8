// A program run by the end-to-end tests: its exit code and what it printed.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zuv::test {

struct Outcome {
  int exitCode = -1;  // -1 when it crashed or timed out
  QString out;
  QString err;
};

inline Outcome Start(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env, int timeoutMs = 90'000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Outcome r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out: " + program;
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace zuv::test
