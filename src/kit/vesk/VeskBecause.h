// A row of title cards recommended because of a title the user watched.
#pragma once

#include "vesk/VeskTitleBrief.h"

#include <QList>
#include <QString>

namespace quelt {

struct VeskBecause {
    qint64 id = 0;
    QString name;
    QList<VeskTitleBrief> rows;

    bool operator==(const VeskBecause&) const = default;
};

}  // namespace quelt
