// A window that plays one trailer through the video site's embedded player:
// the player page in a web view on its own off-the-record profile, its
// messages fed through the page reader into the playback machine, and the
// machine's commands carried out (page loads, scripts, two watchdogs,
// teardowns).
//
// The page reaches the host only through a receive-only bridge; the view
// may show nothing but the page itself and the video site's frames, and
// never opens a window. A page whose renderer dies twice for one video
// without becoming ready is given up and the failure is shown, instead of
// being reloaded for ever.
#pragma once

#include "base/Clock.h"
#include "releases/TrailerPlayback.h"
#include "releases/YouTubePlayerPage.h"

#include <QtQml/qqmlregistration.h>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QQuickWebEngineProfile;

namespace vesk {

class TrailerBridge;

class TrailerHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(Shown shown READ shown NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

public:
    // What the window shows.
    enum class Shown { Nothing, Loading, Showing, Ended, Failed };
    Q_ENUM(Shown)

    struct Options {
        // The video site's player origin and API script.
        quelt::YouTubePlayerPage::PlayerSite site =
            quelt::YouTubePlayerPage::PlayerSite::fromBuild();
        // The origin the page is served under; empty: the program's own,
        // made from its bundle identifier.
        QUrl pageOrigin;
        QString language = QStringLiteral("ru");
        bool withSound = false;
        std::chrono::milliseconds readyWait{15000};
        std::chrono::milliseconds playWait{15000};
        std::shared_ptr<quelt::Clock> clock = quelt::Clock::system();
    };

    explicit TrailerHost(QObject* parent = nullptr);
    explicit TrailerHost(Options options, QObject* parent = nullptr);
    ~TrailerHost() override;

    // Opens the window (or brings it to the front) and starts the trailer.
    void show(const QString& videoID);
    void pause();
    void resume();
    void setSound(bool on);
    // Ends the trailer and closes the window.
    void close();

    const quelt::TrailerPlayback& playback() const { return playback_; }
    Shown shown() const;
    // The reason shown in place of the trailer; empty unless Failed.
    QString failureText() const;

    QQuickView* view() const { return view_; }
    QQuickWebEngineProfile* profile() const { return profile_; }
    // The window is in place: visible and not minimised.
    bool hosted() const;
    // The address the page is served under.
    QUrl pageUrl() const { return pageUrl_; }

    // Evaluates a script in the page's own world (the machine's script
    // commands go this way).
    void evaluate(const QString& script);

    // Sees every message the page posts, before it is read (tests).
    std::function<void(const QJsonValue&)> onPageMessage;

    // Whether the view may go to `url`: in the main frame the page itself
    // (served under `page`, and handed to the engine as a data address
    // holding exactly `pageText`) and the blank page; in the player's frames
    // the video site's origin (and the blank page).
    static bool allows(const QUrl& url, bool mainFrame, const QUrl& page, const QString& pageText,
                       const QString& siteOrigin);

    // For the view.
    Q_INVOKABLE bool allowsNavigation(const QUrl& url, bool mainFrame);
    Q_INVOKABLE void renderProcessEnded();

    // Renderer deaths without a ready page after which a video is given up.
    static constexpr int deathsToGiveUp = 2;

signals:
    void changed();
    // A navigation the page asked for and was refused.
    void refused(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void received(const QJsonValue& message);
    void run(const quelt::TrailerPlayback::Commands& commands);
    void loadPage();
    QObject* root() const;
    void open();
    QDateTime now() const;

    Options options_;
    QUrl pageUrl_;
    QString pageText_;  // the page last loaded
    quelt::TrailerPlayback playback_;
    QPointer<QQuickWebEngineProfile> profile_;
    QPointer<TrailerBridge> bridge_;
    QPointer<QQuickView> view_;
    QTimer readyTimer_;
    QTimer playTimer_;
    // Renderer deaths since the page was last ready, for this video.
    QString deathsFor_;
    int deaths_ = 0;
    // The page's renderer died and nothing was loaded since. Its view is
    // then left as it is until the next page: a blank page loaded into it
    // would start a renderer that, now and then, never gets the view's start
    // scripts, so the next trailer page would have no message handler.
    bool rendererGone_ = false;
};

}  // namespace vesk
