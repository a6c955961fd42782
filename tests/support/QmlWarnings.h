// A QML or JavaScript warning at run time is a fault: the gate below sees
// every message Qt logs (its message handler, installed by the test entry
// point of every program that loads QML) and fails the test that was
// running when a QML or JavaScript warning came. A test that provokes one on
// purpose takes it out with take() before the test ends.
//
// Quick Test programs: while their QML tests run, Qt's test logger holds the
// message handler, so the engine's own warnings reach the gate through
// watch(). A child program's output (the web helper, the installed program)
// is read line by line with inOutput().
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QQmlEngine;

namespace quelt::test::QmlWarnings {

// Whether a logged message is a warning (or worse) of QML or JavaScript: its
// category is QML's or JavaScript's, or it names a place in a QML or script
// file. Debug and info messages never count.
bool isQmlWarning(QtMsgType type, const char* category, const char* file, const QString& message);

// The reason a QML warning is Qt's own known noise and passes; empty when it
// is a fault.
QString knownNoise(const QString& message);

// The QML and JavaScript warnings in a child program's output, as its lines
// stand (Qt's default message pattern: the category and ": " before the
// message, nothing for the default category), without known noise.
QStringList inOutput(const QByteArray& output);

// Installs the gate's message handler once for the program (later calls do
// nothing); the handler passes every message on to the one before it.
void install();

// The engine's warnings go to the gate too: for the Quick Test programs,
// whose test logger takes the message handler while their tests run.
void watch(QQmlEngine& engine);

// Hands a warning to the gate as the handler would (a QML warning that is
// not known noise is kept).
void record(QtMsgType type, const char* category, const char* file, const QString& message);

// The warnings kept since the last take(), and forgets them.
QStringList take();

// A gtest listener that fails each test during which the gate kept a
// warning, and fails the program for warnings that came outside any test.
// Added last to the listeners, so that the test's result is printed after.
void failTestsOnWarnings();
// Whether warnings came outside any test (the program's exit code then
// says so).
bool warnedOutsideTests();

}  // namespace quelt::test::QmlWarnings
