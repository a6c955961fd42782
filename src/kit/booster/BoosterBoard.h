// A snapshot of everything the booster knows at one moment, and the two
// renderings made from it: the booster page's view and the last-game card of
// the connection panel. The booster model refills the fields before each
// use; the board only reads them, except for the two art maps, which view()
// (through art()) only ever adds to, so a kept board hands a file the same
// page image key for as long as it lives.
#pragma once

#include "booster/BoosterArt.h"
#include "booster/BoosterCustomGame.h"
#include "booster/BoosterLastGame.h"
#include "booster/BoosterPick.h"
#include "booster/BoosterView.h"
#include "booster/FoundGame.h"
#include "booster/LauncherFiles.h"
#include "setup/ServerProfile.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace quelt {

struct BoosterBoard {
    // The node shown for a region: its name, latency and loss.
    struct ShownNode {
        QString node;
        std::optional<int> ms;
        std::optional<double> loss;
        bool operator==(const ShownNode&) const = default;
    };

    QList<ServerProfile::Game> catalog;
    QList<FoundGame> found;
    QMap<QString, BoosterArt> serverArt;  // game id → the service's art as local files
    QList<BoosterCustomGame> custom;      // in the user's order
    QMap<QString, QString> customIcons;   // own-game id → local icon file
    QMap<QString, QString> regionChoice;  // game id → region id the user chose
    QMap<QString, ServerProfile::GameRegion> gameRegions;
    QSet<QString> regionsAvailable;
    QMap<QString, BoosterPick> regionPicks;  // region id → node its balancer uses now
    bool regionPending = false;
    std::optional<QString> playing;
    std::optional<QString> lastID;
    std::optional<QDateTime> lastAt;
    std::optional<QDateTime> runAt;
    QList<int> spark;
    bool connOn = false;
    bool connBusy = false;
    std::optional<QDateTime> connSince;
    QString word;
    std::optional<QString> server;
    std::optional<int> serverMs;
    bool hasRoute = false;
    bool gamesOn = false;
    std::optional<QString> viaTag;
    std::optional<int> viaMs;
    std::optional<double> viaLoss;
    QDateTime now = QDateTime::currentDateTimeUtc();
    QMap<QString, QString> artPaths;  // page image key → local file
    QMap<QString, QString> artKeys;   // local file → page image key

    // A found game's source → the card's line.
    static const QMap<QString, QString>& sourceWord();
    // Region id → display name; choices are always listed in regionOrder.
    static const QMap<QString, QString>& regionNames();
    static const QStringList& regionOrder();

    std::optional<QString> name(const std::optional<QString>& id) const;
    GameFinder::Pictures pictures(const QString& id) const;
    // The page key of a local file, handed out on first sight.
    std::optional<QString> art(const std::optional<QString>& path);
    bool canPlay(const QString& id) const;
    bool canRU(const QString& id) const;
    QString region(const QString& id) const;
    QList<BoosterView::RegionOption> regionOptions(const std::optional<QString>& id) const;
    std::optional<ShownNode> pick(const QString& region) const;
    std::optional<BoosterView::Legs> legs(const QString& region) const;
    // The connection came up more than 3 s after the game started: the
    // game's open connections were cut, whether it is the connection's
    // first coming up or a reconnect.
    bool reconnectedDuringGame() const;

    BoosterView view();
    std::optional<BoosterLastGame> lastGame() const;

private:
    const ServerProfile::Game* catalogGame(const QString& id) const;
    const FoundGame* foundGame(const QString& id) const;
    const BoosterCustomGame* customGame(const QString& id) const;
    QList<BoosterView::RegionOption> withLegs(QList<BoosterView::RegionOption> options) const;
    QString agoOrLastGame() const;
    BoosterView::Hero hero();
};

}  // namespace quelt
