// What the last-game card of the connection panel shows, taken from the
// booster model's last-game record, and its play action. The card's
// pictures go through LastGameImages.
#pragma once

#include "booster/BoosterLastGame.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace vesk {

class BoosterModel;
class LastGameImages;

class LastGameCardSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed)
    Q_PROPERTY(QUrl art READ art NOTIFY changed)
    Q_PROPERTY(QUrl logo READ logo NOTIFY changed)
    Q_PROPERTY(bool logoDark READ logoDark NOTIFY changed)

public:
    // images: the provider installed on the panel's engine (not owned).
    LastGameCardSource(BoosterModel& model, LastGameImages& images, QObject* parent = nullptr);

    bool shown() const { return game_.has_value(); }
    QString name() const { return game_ ? game_->name : QString(); }
    QString note() const { return game_ ? game_->note : QString(); }
    bool playing() const { return game_ && game_->playing; }
    bool canPlay() const { return game_ && game_->canPlay; }
    QUrl art() const { return art_; }
    QUrl logo() const { return logo_; }
    bool logoDark() const { return logoDark_; }

    Q_INVOKABLE void play();

    // The picture that fills the card: the hero, or the header when the game
    // has no hero; nothing when that file cannot be shown.
    static std::optional<QString> artPath(const quelt::BoosterLastGame& game);

signals:
    void changed();

private:
    void take();

    QPointer<BoosterModel> model_;
    LastGameImages& images_;
    std::optional<quelt::BoosterLastGame> game_;
    QUrl art_;
    QUrl logo_;
    bool logoDark_ = false;
    int version_ = 0;
};

}  // namespace vesk
