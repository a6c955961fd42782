/*
 * Serves the panel's server list to a view through Qt's model interface. set() compares the new
 * list with the held one and either replaces it whole or updates rows in place, signalling the
 * view to match. data() then answers from the held rows, working out the latency's style and text
 * through ConnectionPanel::rowPing at each request.
 */
#include "ServerRows.h"

namespace vesk {

namespace {

ServerRows::PingStyle styleOf(ConnectionPanel::RowPing::Style style) {
    using S = ConnectionPanel::RowPing::Style;
    switch (style) {
        case S::latency:
            return ServerRows::PingStyle::Latency;
        case S::measuring:
            return ServerRows::PingStyle::Measuring;
        case S::silent:
            return ServerRows::PingStyle::Silent;
        case S::none:
            break;
    }
    // S::none and a value outside the listed cases both end here.
    return ServerRows::PingStyle::None;
}

}  // namespace

int ServerRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ServerRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const ConnectionPanel::Row& row = rows_[index.row()];
    switch (role) {
        case EntranceIdRole:
            return row.id;
        case Qt::DisplayRole:
        case TitleRole:
            return row.title;
        case UpRole:
            return row.up;
        case SelectedRole:
            return row.selected;
        case IsAutoRole:
            return row.isAuto;
        case PingStyleRole:
            return QVariant::fromValue(styleOf(ConnectionPanel::rowPing(row.ping).style));
        case PingTextRole:
            return ConnectionPanel::rowPing(row.ping).text;
        default:
            return {};
    }
}

QHash<int, QByteArray> ServerRows::roleNames() const {
    return {{EntranceIdRole, "entranceId"}, {TitleRole, "title"},   {UpRole, "up"},
            {SelectedRole, "selected"},     {IsAutoRole, "isAuto"}, {PingStyleRole, "pingStyle"},
            {PingTextRole, "pingText"}};
}

void ServerRows::set(QList<ConnectionPanel::Row> rows) {
    if (rows == rows_) return;
    // The id and the automatic flag decide which row is which. With a, b held, a, b with a new
    // ping is updated in place, while b, a resets the model. Unequal sizes end the loop before an
    // index could run past the shorter list.
    bool sameRows = rows.size() == rows_.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == rows_[i].id && rows[i].isAuto == rows_[i].isAuto;
    if (!sameRows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = rows[i];
        // No roles are named, so the view takes every role of this row as changed.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

}  // namespace vesk
