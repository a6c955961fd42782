/*
 * Sorts menu action names into groups by fixed tables: page commands, editing commands and the
 * program's own. Names must match exactly, the final colon included. The groups share no name, and
 * one that is not in a table gives an empty result or false, so a caller can try the groups in any
 * order.
 */
#include "MenuActions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace vesk::MenuActions {

namespace {

std::optional<PageCommand> find(const QHash<QString, PageCommand>& table, const QString& action) {
    const auto found = table.constFind(action);
    // Looked up by iterator because QHash::value() would answer an unknown name with a zero value,
    // and zero is PageCommand::reload.
    if (found == table.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace

std::optional<PageCommand> pageCommand(const QString& action) {
    using C = PageCommand;
    static const QHash<QString, C> table{
        {u"veskReload:"_s, C::reload},   {u"veskBack:"_s, C::back},
        {u"veskForward:"_s, C::forward}, {u"veskSearch:"_s, C::search},
        {u"veskGo:"_s, C::go},           {u"veskZoomIn:"_s, C::zoomIn},
        {u"veskZoomOut:"_s, C::zoomOut}, {u"veskZoomReset:"_s, C::zoomReset},
    };
    return find(table, action);
}

std::optional<PageCommand> editCommand(const QString& action) {
    using C = PageCommand;
    static const QHash<QString, C> table{
        {u"undo:"_s, C::undo}, {u"redo:"_s, C::redo},   {u"cut:"_s, C::cut},
        {u"copy:"_s, C::copy}, {u"paste:"_s, C::paste}, {u"selectAll:"_s, C::selectAll},
    };
    return find(table, action);
}

const QStringList& ownCommands() {
    static const QStringList own{u"veskToggleConnection:"_s,
                                 u"veskShowConnection:"_s,
                                 u"veskShowBooster:"_s,
                                 u"veskOpenCabinet:"_s,
                                 u"veskCheckUpdates:"_s,
                                 u"orderFrontStandardAboutPanel:"_s,
                                 u"terminate:"_s};
    return own;
}

bool isOwnCommand(const QString& action) {
    return ownCommands().contains(action);
}

}  // namespace vesk::MenuActions
