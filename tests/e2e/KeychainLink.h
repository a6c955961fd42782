// The setup link the Secret Service holds for the program, read as a
// person would read it with secret-tool.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vesk::e2e {

// `environment`: the one secret-tool runs in (its session bus is the
// Secret Service's). Empty when there is none or it cannot be read.
QString keychainLink(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace vesk::e2e
