// The connection panel's server list as a list model: the automatic row,
// then one row per entrance the user may pin, with its latency and whether
// it is the chosen one. Rows keep their place when only their values change.
#pragma once

#include "ConnectionPanel.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

namespace vesk {

class ServerRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the panel's source makes its server rows")

public:
    enum Role {
        EntranceIdRole = Qt::UserRole + 1,
        TitleRole,
        UpRole,
        SelectedRole,
        IsAutoRole,
        PingStyleRole,
        PingTextRole,
    };
    // How a row's latency looks (see ConnectionPanel::RowPing).
    enum class PingStyle { None, Latency, Measuring, Silent };
    Q_ENUM(PingStyle)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes a new list: changed values are signalled row by row; a change of
    // the rows themselves resets the model.
    void set(QList<ConnectionPanel::Row> rows);
    const QList<ConnectionPanel::Row>& rows() const { return rows_; }

private:
    QList<ConnectionPanel::Row> rows_;
};

}  // namespace vesk
