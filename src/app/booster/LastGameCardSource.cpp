#include "LastGameCardSource.h"

#include "ArtCache.h"
#include "BoosterModel.h"
#include "LastGameImages.h"

namespace vesk {

LastGameCardSource::LastGameCardSource(BoosterModel& model, LastGameImages& images, QObject* parent)
    : QObject(parent), model_(&model), images_(images) {
    connect(&model, &BoosterModel::lastGameChanged, this, &LastGameCardSource::take);
    connect(&model, &BoosterModel::revisionChanged, this, &LastGameCardSource::takeNotice);
    take();
}

QString LastGameCardSource::note() const {
    if (!game_) return {};
    return notice_.isEmpty() ? game_->note : notice_;
}

void LastGameCardSource::takeNotice() {
    if (!model_) return;
    const auto notice = model_->notice();
    const QString brief = notice && game_ && notice->id == game_->id ? notice->brief : QString();
    if (std::exchange(notice_, brief) != brief) emit changed();
}

void LastGameCardSource::take() {
    if (!model_) return;
    game_ = model_->lastGame();
    QMap<QString, QString> paths;
    art_ = QUrl();
    logo_ = QUrl();
    logoDark_ = false;
    ++version_;
    const auto url = [&](const QString& name) {
        return QUrl(QStringLiteral("image://%1/%2?%3")
                        .arg(QLatin1StringView(LastGameImages::providerId), name)
                        .arg(version_));
    };
    if (game_) {
        if (const std::optional<QString> path = artPath(*game_)) {
            paths.insert(QStringLiteral("art"), *path);
            art_ = url(QStringLiteral("art"));
        }
        if (game_->logo && ArtCache::image(game_->logo)) {
            paths.insert(QStringLiteral("logo"), *game_->logo);
            logo_ = url(QStringLiteral("logo"));
            logoDark_ = ArtCache::isDark(*game_->logo);
        }
    }
    images_.setPaths(paths, logoDark_ ? QSet<QString>{QStringLiteral("logo")} : QSet<QString>{});
    const auto notice = model_->notice();
    notice_ = notice && game_ && notice->id == game_->id ? notice->brief : QString();
    emit changed();
}

std::optional<QString> LastGameCardSource::artPath(const quelt::BoosterLastGame& game) {
    // The header stands in only for a game without a hero picture: a hero
    // that is named but cannot be shown leaves the gradient, not another
    // picture in its place.
    const std::optional<QString>& path = game.hero ? game.hero : game.header;
    if (!path || !ArtCache::image(path)) return std::nullopt;
    return path;
}

void LastGameCardSource::play() {
    if (model_ && game_) model_->play(game_->id);
}

}  // namespace vesk
