// What the last-game card of the connection panel shows, taken from the
// booster model's last-game record, and its play action. The card's
// pictures go through LastGameImages.
#pragma once

#include "booster/BoosterLastGame.h"

#include <QtQml/qqmlregistration.h>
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
    QML_ELEMENT
    QML_UNCREATABLE("made by the panel's source")
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    Q_PROPERTY(QString note READ note NOTIFY changed FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY changed FINAL)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed FINAL)
    Q_PROPERTY(QUrl art READ art NOTIFY changed FINAL)
    Q_PROPERTY(QUrl logo READ logo NOTIFY changed FINAL)
    Q_PROPERTY(bool logoDark READ logoDark NOTIFY changed FINAL)

public:
    // images: the provider installed on the panel's engine (not owned).
    LastGameCardSource(BoosterModel& model, LastGameImages& images, QObject* parent = nullptr);

    bool shown() const { return game_.has_value(); }
    QString name() const { return game_ ? game_->name : QString(); }
    // What the booster says of the game's last start asked for (it did not
    // start, or went without its route) stands in for the board's note.
    QString note() const;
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
    void takeNotice();

    QPointer<BoosterModel> model_;
    LastGameImages& images_;
    std::optional<quelt::BoosterLastGame> game_;
    QUrl art_;
    QUrl logo_;
    bool logoDark_ = false;
    int version_ = 0;
    QString notice_;
};

}  // namespace vesk
